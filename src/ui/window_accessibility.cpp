#include "ui/window_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace tandrel {
namespace {

constexpr const char* EXPOSES_MENUS = "tandrel_exposes_open_menus";

QList<QMenu*> open_menus(const QWidget* window) {
  QList<QMenu*> menus;
  for (QMenu* menu : window->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    if (menu->isVisible()) menus << menu;
  }
  return menus;
}

// The window as Qt presents a plain widget, with its open menus after its own children.
class WindowWithMenus final : public QAccessibleWidget {
 public:
  explicit WindowWithMenus(QWidget* window) : QAccessibleWidget(window) {}

  int childCount() const override {
    return QAccessibleWidget::childCount() + static_cast<int>(open_menus(widget()).size());
  }
  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    const QList<QMenu*> menus = open_menus(widget());
    if (index - own >= menus.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(menus.at(index - own));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child) {
      const int at = static_cast<int>(open_menus(widget()).indexOf(qobject_cast<QMenu*>(child->object())));
      if (at >= 0) return QAccessibleWidget::childCount() + at;
    }
    return QAccessibleWidget::indexOfChild(child);
  }
};

// Announces each menu of the window as it opens, as a child that has just come.
class MenuWatcher final : public QObject {
 public:
  explicit MenuWatcher(QWidget* window) : QObject(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child())) {
        menu->installEventFilter(this);
      }
    } else if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched) &&
               QAccessible::isActive()) {
      QAccessibleEvent shown(watched, QAccessible::ObjectCreated);
      QAccessible::updateAccessibility(&shown);
    }
    return false;
  }
};

QAccessibleInterface* window_factory(const QString& class_name, QObject* object) {
  auto* window = qobject_cast<QWidget*>(object);
  // Only for the class itself: a base class's name would come after Qt's own interfaces.
  if (!window || !window->isWindow() || !window->property(EXPOSES_MENUS).toBool() ||
      class_name != QLatin1String(object->metaObject()->className())) {
    return nullptr;
  }
  return new WindowWithMenus(window);
}

}  // namespace

void expose_open_menus(QWidget* window) {
  static const bool installed = [] {
    QAccessible::installFactory(window_factory);
    return true;
  }();
  static_cast<void>(installed);
  window->setProperty(EXPOSES_MENUS, true);
  auto* watcher = new MenuWatcher(window);
  window->installEventFilter(watcher);
  for (QMenu* menu : window->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    menu->installEventFilter(watcher);
  }
}

}  // namespace tandrel
