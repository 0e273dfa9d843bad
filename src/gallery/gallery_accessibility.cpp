#include "gallery/gallery_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <map>

#include "gallery/gallery_tile_view.h"

namespace tandrel {
namespace {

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

  bool isValid() const override { return view_ && index_ < view_->grid().count(); }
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

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = view_->tile_viewport_rect(index_);
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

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
    state.focused = current && view_->hasFocus();
    state.offscreen = !view_->tile_viewport_rect(index_).intersects(view_->viewport()->rect());
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    if (name == pressAction()) view_->activate_tile(index_, false);
    else if (name == setFocusAction()) view_->set_current_tile(index_);
  }

 private:
  QPointer<GalleryTileView> view_;
  std::size_t index_;
};

// The tile area as a list of its tiles (not of its viewport and scroll bars).
class TileListAccessible final : public QAccessibleWidget {
 public:
  explicit TileListAccessible(GalleryTileView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~TileListAccessible() override {
    for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return int(std::min<std::size_t>(view()->grid().count(), INT_MAX)); }

  QAccessibleInterface* child(int index) const override {
    if (index < 0 || std::size_t(index) >= view()->grid().count()) return nullptr;
    const auto found = children_.find(std::size_t(index));
    if (found != children_.end()) return QAccessible::accessibleInterface(found->second);
    auto* tile = new TileAccessible(view(), std::size_t(index));
    children_.emplace(std::size_t(index), QAccessible::registerAccessibleInterface(tile));
    return tile;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : children_)
      if (QAccessible::accessibleInterface(id) == child) return int(index);
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const auto tile = view()->grid().tile_at(local + QPoint(0, view()->scroll_position()));
    return tile ? child(int(*tile)) : nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    const auto current = view()->current_tile();
    return current && view()->hasFocus() ? child(int(*current)) : nullptr;
  }

 private:
  GalleryTileView* view() const { return static_cast<GalleryTileView*>(widget()); }
  mutable std::map<std::size_t, QAccessible::Id> children_;
};

QAccessibleInterface* tile_area_factory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<GalleryTileView*>(object)) return new TileListAccessible(view);
  return nullptr;
}

}  // namespace

void install_gallery_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(tile_area_factory);
    return true;
  }();
  (void)installed;
}

}  // namespace tandrel
