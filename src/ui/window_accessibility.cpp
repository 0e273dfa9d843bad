/*
 * Adds a window's visible menus to the accessibility tree by installing, once, a factory that
 * wraps marked windows in WindowWithMenus. expose_open_menus marks a window with a dynamic
 * property, and the factory acts only on windows that carry it. The wrapper looks up the open
 * menus again on every query, so menus appear in and vanish from the tree as they open and close.
 */
#include "ui/window_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QWidget>

namespace tandrel {
namespace {

constexpr const char* EXPOSES_MENUS = "tandrel_exposes_open_menus";

QList<QMenu*> open_menus(const QWidget* window) {
  QList<QMenu*> menus;
  // Only direct QMenu children that are visible count, listed in Qt's child order.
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
    // Indexes below the widget's own child count go to the base class, the open menus follow, and
    // an index past them gives nullptr.
    if (index < own) return QAccessibleWidget::child(index);
    const QList<QMenu*> menus = open_menus(widget());
    if (index - own >= menus.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(menus.at(index - own));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child) {
      const int at = static_cast<int>(open_menus(widget()).indexOf(qobject_cast<QMenu*>(child->object())));
      // A child that is not one of the open menus falls back to the base class lookup.
      if (at >= 0) return QAccessibleWidget::childCount() + at;
    }
    return QAccessibleWidget::indexOfChild(child);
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
  // The static initialiser runs once, so the factory is installed a single time however many
  // windows are marked.
  static const bool installed = [] {
    QAccessible::installFactory(window_factory);
    return true;
  }();
  static_cast<void>(installed);
  window->setProperty(EXPOSES_MENUS, true);
}

}  // namespace tandrel
