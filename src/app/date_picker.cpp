#include "app/date_picker.h"

#include "app/date_shortcuts.h"
#include "ui/window_placement.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace tandrel {

QWidget* open_date_picker(QWidget* owner, QLineEdit* entry, const QWidget* anchor) {
  auto* picker = new QWidget(owner, Qt::Window);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker->setObjectName(QStringLiteral("date_picker"));
  picker->setWindowTitle(QStringLiteral("日付選択"));

  auto* layout = new QVBoxLayout(picker);
  auto* calendar = new QCalendarWidget(picker);
  calendar->setObjectName(QStringLiteral("calendar"));
  calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  calendar->setGridVisible(true);
  // "OK" without a pick keeps the date the entry already holds.
  if (const std::optional<QDate> held = date_from_entry_text(entry->text()))
    calendar->setSelectedDate(*held);
  layout->addWidget(calendar);

  auto* ok = new QPushButton(QStringLiteral("OK"), picker);
  ok->setObjectName(QStringLiteral("ok"));
  layout->addWidget(ok, 0, Qt::AlignHCenter);

  // The entry may be gone by the time the date is taken (the main window closing first).
  QPointer<QLineEdit> target(entry);
  auto take = [picker, target](const QDate& date) {
    if (target) target->setText(date_entry_text(date));
    picker->close();
  };
  QObject::connect(ok, &QPushButton::clicked, picker, [calendar, take] { take(calendar->selectedDate()); });
  // A double click or Enter on a day.
  QObject::connect(calendar, &QCalendarWidget::activated, picker, take);

  picker->adjustSize();
  if (anchor) place_beside(picker, anchor);
  picker->show();
  return picker;
}

}  // namespace tandrel
