/*
 * Builds the accessible tree of the gallery's tile area. A factory, installed once, turns each
 * GalleryTileView into a TileListAccessible and its vertical scroll bar into a
 * TileScrollBarAccessible whose parent is that list. The list creates a TileAccessible for a tile
 * index the first time one is asked for, registers it with Qt and keeps its id in children_, so
 * later queries return the same interface and it is deleted with the list. A tile holds only a
 * QPointer to the view and an index, and reads its name, state and geometry from the view at each
 * query, so it becomes invalid when the view goes or the grid shrinks. The announce functions send
 * events that name the tile by its child index of the view.
 */
#include "gallery/gallery_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <map>

#include "gallery/gallery_tile_view.h"

namespace tandrel {
namespace {

// Every state other than Grey and Missing reads as shown.
QString state_text(GalleryTileView::TileState state) {
  switch (state) {
    case GalleryTileView::TileState::Grey:
      return QString::fromUtf8(TILE_LOADING_TEXT);
    case GalleryTileView::TileState::Missing:
      return QString::fromUtf8(TILE_MISSING_TEXT);
    default:
      return QString::fromUtf8(TILE_SHOWN_TEXT);
  }
}

// One tile; owned by Qt's accessibility cache, registered by the list that made it.
class TileAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TileAccessible(GalleryTileView* view, std::size_t index) : view_(view), index_(index) {}

  // An index can fall out of range after the grid shrinks, even though Qt's cache still holds the
  // interface.
  bool isValid() const override { return view_ && index_ < view_->grid().count(); }
  // A tile has no QObject, so the list finds it by comparing registered interfaces rather than
  // objects.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  void setText(QAccessible::Text, const QString&) override {}

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name) return view_->tile_name(index_);
    if (kind == QAccessible::Description) return state_text(view_->tile_state(index_));
    return {};
  }

  // The tile's viewport-local rectangle, moved to global screen coordinates, as accessibility
  // clients expect.
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = view_->tile_viewport_rect(index_);
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

  // Focusable and selectable are reported even for an invalid tile. A tile is offscreen when its
  // rectangle does not meet the viewport.
  QAccessible::State state() const override {
    QAccessible::State state;
    state.focusable = true;
    state.selectable = true;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const bool current = view_->current_tile() == index_;
    state.selected = current;
    state.busy = view_->tile_state(index_) == GalleryTileView::TileState::Grey;
    state.focused = current && view_->hasFocus();
    state.offscreen = !view_->tile_viewport_rect(index_).intersects(view_->viewport()->rect());
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  // Pressing activates the tile and setting focus makes it the current tile; nothing happens once
  // the tile is invalid.
  void doAction(const QString& name) override {
    if (!isValid()) return;
    if (name == pressAction()) view_->activate_tile(index_, false);
    else if (name == setFocusAction()) view_->set_current_tile(index_);
  }

 private:
  QPointer<GalleryTileView> view_;
  std::size_t index_;
};

// The tile area's scroll bar, as a child of the list after its tiles (Qt would place it under a
// container that the list does not show). Owned by Qt's accessibility cache.
class TileScrollBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  TileScrollBarAccessible(QScrollBar* bar, GalleryTileView* view)
      : QAccessibleWidget(bar, QAccessible::ScrollBar), view_(view) {}

  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The value interface reads and sets the scroll bar directly; setCurrentValue truncates the
  // value to an int.
  QVariant currentValue() const override { return bar()->value(); }
  void setCurrentValue(const QVariant& value) override { bar()->setValue(value.toInt()); }
  QVariant maximumValue() const override { return bar()->maximum(); }
  QVariant minimumValue() const override { return bar()->minimum(); }
  QVariant minimumStepSize() const override { return bar()->singleStep(); }

 private:
  QScrollBar* bar() const { return static_cast<QScrollBar*>(widget()); }
  QPointer<GalleryTileView> view_;
};

// The tile area as a list of its tiles and then its scroll bar (not of its viewport).
class TileListAccessible final : public QAccessibleWidget {
 public:
  explicit TileListAccessible(GalleryTileView* view) : QAccessibleWidget(view, QAccessible::List) {}
  // Removes every tile interface this list registered from Qt's cache, so none outlives the list.
  ~TileListAccessible() override {
    for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return tile_count() + (scroll_bar_shown() ? 1 : 0); }

  // The scroll bar takes index tile_count only while it is visible. A tile interface is made on
  // its first request; registering it hands it to Qt's cache, and the id kept in children_ finds
  // it again later.
  QAccessibleInterface* child(int index) const override {
    if (index == tile_count() && scroll_bar_shown())
      return QAccessible::queryAccessibleInterface(view()->verticalScrollBar());
    if (index < 0 || index >= tile_count()) return nullptr;
    const auto found = children_.find(std::size_t(index));
    if (found != children_.end()) return QAccessible::accessibleInterface(found->second);
    auto* tile = new TileAccessible(view(), std::size_t(index));
    children_.emplace(std::size_t(index), QAccessible::registerAccessibleInterface(tile));
    return tile;
  }

  // The scroll bar is recognised by its widget. Tiles are found by a scan over only the tiles
  // created so far.
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child && child->object() && child->object() == view()->verticalScrollBar())
      return scroll_bar_shown() ? tile_count() : -1;
    for (const auto& [index, id] : children_)
      if (QAccessible::accessibleInterface(id) == child) return int(index);
    return -1;
  }

  // x and y are global coordinates. The scroll bar is tested first; otherwise the point is mapped
  // to the viewport and shifted by the scroll position into grid coordinates. For example,
  // viewport y 10 at scroll 400 becomes grid y 410.
  QAccessibleInterface* childAt(int x, int y) const override {
    QScrollBar* bar = view()->verticalScrollBar();
    if (scroll_bar_shown() && bar->rect().contains(bar->mapFromGlobal(QPoint(x, y))))
      return QAccessible::queryAccessibleInterface(bar);
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const auto tile = view()->grid().tile_at(local + QPoint(0, view()->scroll_position()));
    return tile ? child(int(*tile)) : nullptr;
  }

  // A child has focus only while the view itself has focus.
  QAccessibleInterface* focusChild() const override {
    const auto current = view()->current_tile();
    return current && view()->hasFocus() ? child(int(*current)) : nullptr;
  }

 private:
  GalleryTileView* view() const { return static_cast<GalleryTileView*>(widget()); }
  // One index stays free for the scroll bar.
  int tile_count() const { return int(std::min<std::size_t>(view()->grid().count(), INT_MAX - 1)); }
  bool scroll_bar_shown() const { return view()->verticalScrollBar()->isVisible(); }
  // Mutable because child() and the other const queries create and cache tiles.
  mutable std::map<std::size_t, QAccessible::Id> children_;
};

// The tile area whose vertical scroll bar `bar` is, if any.
GalleryTileView* tile_view_of(QScrollBar* bar) {
  // QAbstractScrollArea keeps its scroll bars in a container widget of its own.
  QWidget* container = bar->parentWidget();
  // Checking that the bar is the view's vertical bar leaves the horizontal bar to Qt's default
  // handling.
  auto* view = container ? qobject_cast<GalleryTileView*>(container->parentWidget()) : nullptr;
  return view && view->verticalScrollBar() == bar ? view : nullptr;
}

// The child index is the same one TileListAccessible::child uses.
void send_state_change(GalleryTileView* view, std::size_t tile, QAccessible::State changed) {
  QAccessibleStateChangeEvent event(view, changed);
  event.setChild(int(tile));
  QAccessible::updateAccessibility(&event);
}

bool can_announce(GalleryTileView* view, std::size_t tile) {
  // Skips all work while no client listens, and keeps the index inside the range that child
  // indices can take.
  return QAccessible::isActive() && tile < view->grid().count() && tile < std::size_t(INT_MAX - 1);
}

// Returning null for any other object leaves it to Qt's other factories and its defaults.
QAccessibleInterface* tile_area_factory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<GalleryTileView*>(object)) return new TileListAccessible(view);
  if (auto* bar = qobject_cast<QScrollBar*>(object))
    if (GalleryTileView* view = tile_view_of(bar)) return new TileScrollBarAccessible(bar, view);
  return nullptr;
}

}  // namespace

void install_gallery_accessibility() {
  // A function-local static is initialised once, so repeated calls install nothing more.
  static const bool installed = [] {
    QAccessible::installFactory(tile_area_factory);
    return true;
  }();
  (void)installed;
}

void announce_tile_loaded(GalleryTileView* view, std::size_t tile) {
  if (!can_announce(view, tile)) return;
  // Tiles that are neither current nor in view are not announced; they are read as they are when
  // they come into view.
  if (view->current_tile() != tile &&
      !view->tile_viewport_rect(tile).intersects(view->viewport()->rect()))
    return;
  // The busy flag marks the state that changed (loading ended), and the description event makes
  // clients read the new state text.
  QAccessible::State changed;
  changed.busy = true;
  send_state_change(view, tile, changed);
  QAccessibleEvent described(view, QAccessible::DescriptionChanged);
  described.setChild(int(tile));
  QAccessible::updateAccessibility(&described);
}

void announce_current_tile_moved(GalleryTileView* view, std::optional<std::size_t> before) {
  const auto now = view->current_tile();
  // Both sides are optionals, so moving from no tile to no tile, or to the same tile, sends
  // nothing.
  if (before == now) return;
  QAccessible::State changed;
  changed.selected = true;
  // The old index may no longer exist after the grid changed, so it is checked before use.
  if (before && can_announce(view, *before)) send_state_change(view, *before, changed);
  if (now && can_announce(view, *now)) {
    send_state_change(view, *now, changed);
    QAccessibleEvent selected(view, QAccessible::Selection);
    selected.setChild(int(*now));
    QAccessible::updateAccessibility(&selected);
  }
}

}  // namespace tandrel
