#include "app/date_picker.h"

#include "app/date_shortcuts.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace tandrel {

QWidget* open_date_picker(QWidget* owner, QLineEdit* entry) {
  auto* picker = new QWidget(owner, Qt::Window);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker->setObjectName(QStringLiteral("date_picker"));
  picker->setWindowTitle(QStringLiteral("日付選択"));

  auto* layout = new QVBoxLayout(picker);
  auto* calendar = new QCalendarWidget(picker);
  calendar->setObjectName(QStringLiteral("calendar"));
  calendar->setGridVisible(true);
  layout->addWidget(calendar);

  auto* ok = new QPushButton(QStringLiteral("OK"), picker);
  ok->setObjectName(QStringLiteral("ok"));
  layout->addWidget(ok, 0, Qt::AlignHCenter);

  // The entry may be gone by the time "OK" is pressed (the main window closing first).
  QPointer<QLineEdit> target(entry);
  QObject::connect(ok, &QPushButton::clicked, picker, [picker, calendar, target] {
    if (target) target->setText(date_entry_text(calendar->selectedDate()));
    picker->close();
  });

  picker->show();
  return picker;
}

}  // namespace tandrel
