#include "app/edit_menu.h"

#include "core/constants.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace tandrel {
namespace {

// Qt turns the platform's secondary click (the right button, or Control-click on macOS) into a
// context-menu request; the middle button keeps its own meaning (pasting the selection).
class EditMenuFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ContextMenu) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    QWidget* target = editable_text_widget(widget);
    if (!target) return false;
    show_editable_context_menu(target, static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
};

bool is_text_widget(QWidget* widget) {
  // A drop-down's own line edit belongs to the drop-down, which gets no edit menu.
  if (auto* line = qobject_cast<QLineEdit*>(widget))
    return !line->parentWidget() || !line->parentWidget()->inherits("QComboBox");
  return qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget);
}

bool is_read_only(QWidget* target) {
  if (auto* line = qobject_cast<QLineEdit*>(target)) return line->isReadOnly();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) return plain->isReadOnly();
  if (auto* rich = qobject_cast<QTextEdit*>(target)) return rich->isReadOnly();
  return true;
}

template <typename Action>
void act_on(QWidget* target, Action action) {
  if (auto* line = qobject_cast<QLineEdit*>(target)) action(line);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) action(plain);
  else if (auto* rich = qobject_cast<QTextEdit*>(target)) action(rich);
}

}  // namespace

QWidget* editable_text_widget(QWidget* widget) {
  if (!widget) return nullptr;
  if (is_text_widget(widget)) return widget;
  QWidget* parent = widget->parentWidget();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(parent);
      area && area->viewport() == widget && is_text_widget(area))
    return area;
  return nullptr;
}

QMenu* build_edit_menu(QWidget* target, QWidget* menu_parent) {
  auto* menu = new QMenu(menu_parent);
  menu->setTearOffEnabled(false);
  // Colours and border come from the application's theme (apply_dark_theme).
  menu->setFont(FONT_MAIN());
  QPointer<QWidget> guarded(target);
  const bool read_only = is_read_only(target);
  // Cut and paste never change a read-only text, as its keyboard shortcuts would not.
  QObject::connect(menu->addAction(QStringLiteral("切り取り")), &QAction::triggered, [guarded, read_only] {
    if (guarded && !read_only) act_on(guarded, [](auto* w) { w->cut(); });
  });
  QObject::connect(menu->addAction(QStringLiteral("コピー")), &QAction::triggered, [guarded] {
    if (guarded) act_on(guarded, [](auto* w) { w->copy(); });
  });
  QObject::connect(menu->addAction(QStringLiteral("貼り付け")), &QAction::triggered, [guarded, read_only] {
    if (guarded && !read_only) act_on(guarded, [](auto* w) { w->paste(); });
  });
  menu->addSeparator();
  QObject::connect(menu->addAction(QStringLiteral("すべて選択")), &QAction::triggered, [guarded] {
    if (!guarded) return;
    // QLineEdit::selectAll leaves the insertion cursor at the end.
    act_on(guarded, [](auto* w) { w->selectAll(); });
  });
  return menu;
}

void show_editable_context_menu(QWidget* target, const QPoint& global_pos) {
  QMenu* menu = build_edit_menu(target, target->window());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global_pos);
}

void install_edit_menu(QApplication& app) {
  // Once per application: a second filter would only shadow the first.
  const QString name = QStringLiteral("tandrel_edit_menu_filter");
  if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* filter = new EditMenuFilter(&app);
  filter->setObjectName(name);
  app.installEventFilter(filter);
}

}  // namespace tandrel
