/*
 * Keeps, beside the grid layout, one state per tile and a map of only the pixmaps held, so memory
 * follows the view rather than the tile count. reset_tiles sizes both and must come first, since
 * every other call checks indices against them. show_tile stores pixels only inside the keep band
 * and trims to the budget; scrolling and resizing schedule a deferred release outside the band. A
 * paint that meets a Released tile marks it Wanted and queues it, and tiles_wanted carries the
 * batch after the paint so the owner can call show_tile again. Mouse and keys move current_
 * through set_current_tile, which scrolls to the tile and tells screen readers.
 */
#include "gallery/gallery_tile_view.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "core/constants.h"
#include "gallery/gallery_accessibility.h"
#include "platform/file_drag.h"

namespace tandrel {

GalleryTileView::GalleryTileView(QWidget* parent, std::size_t pixel_budget)
    : QAbstractScrollArea(parent), pixel_budget_(pixel_budget) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  install_gallery_accessibility();
  // Always on, so the viewport width does not change when the content grows past one screen.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setAccessibleName(QStringLiteral("サムネイル一覧のスクロールバー"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  // paintEvent fills the whole exposed rect itself, so Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette colours = viewport()->palette();
  colours.setColor(QPalette::Window, QColor(QLatin1String(CLR_BG)));
  viewport()->setPalette(colours);
  viewport()->setAutoFillBackground(false);
}

GalleryTileView::~GalleryTileView() = default;

// Width × height × bytes per pixel, a depth below 8 counting as one byte: a 200×150 pixmap at
// depth 32 costs 120000.
std::size_t GalleryTileView::cost(const QPixmap& pixmap) const {
  return std::size_t(pixmap.width()) * std::size_t(pixmap.height()) *
         std::size_t(std::max(pixmap.depth(), 8) / 8);
}

void GalleryTileView::reset_tiles(std::size_t count, int tile_size, int columns) {
  // The grid and states_ are sized by the same count; paintEvent indexes states_ for every tile
  // the grid reports.
  grid_.reset(count, tile_size, columns);
  // Swapped out rather than cleared: the old thumbnails and buckets go now.
  std::unordered_map<std::size_t, QPixmap>().swap(pixmaps_);
  states_.assign(count, TileState::Grey);
  // The map is empty, so nothing is held; wanted_ is cleared so a pending tiles_wanted does not
  // carry indices of the old tiles.
  pixel_bytes_ = 0;
  wanted_.clear();
  // The current tile survives a reset only while it is still in range.
  if (current_ && *current_ >= count) current_.reset();
  update_scroll_range();
  viewport()->update();
  QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::ModelReset);
  if (QAccessible::isActive()) QAccessible::updateAccessibility(&changed);
}

// was_loading is read before the state changes, so the loaded announcement comes once, not again
// when a released tile returns.
void GalleryTileView::show_tile(std::size_t index, const QPixmap& pixmap) {
  if (index >= states_.size() || pixmap.isNull()) return;
  const bool was_loading = states_[index] == TileState::Grey;
  const QRect before = tile_viewport_rect(index);
  const int height_before = grid_.content_size().height();
  // The tile's new size can move its row and the content height, hence before and height_before
  // are taken first.
  grid_.set_tile_size(index, pixmap.size());
  // An earlier pixmap for the same tile is dropped and its bytes taken off, so pixel_bytes_ counts
  // each tile once.
  if (const auto held = pixmaps_.find(index); held != pixmaps_.end()) {
    pixel_bytes_ -= cost(held->second);
    pixmaps_.erase(held);
  }
  if (in_keep_band(index)) {
    pixmaps_.emplace(index, pixmap);
    states_[index] = TileState::Shown;
    pixel_bytes_ += cost(pixmap);
  } else {
    // Far from the view: only its size is kept; the pixels come back when it does.
    states_[index] = TileState::Released;
  }
  // A new height can shift every row below, so the range and whole viewport are refreshed;
  // otherwise the union of the old and new rects, widened by TILE_SPACING, only decides whether to
  // repaint.
  if (grid_.content_size().height() != height_before) {
    update_scroll_range();
    viewport()->update();
  } else {
    // Only the tile's own row can have changed; repaint the row when it is in view.
    const QRect after = tile_viewport_rect(index);
    const QRect row(0, std::min(before.top(), after.top()) - TILE_SPACING, viewport()->width(),
                    std::max(before.bottom(), after.bottom()) - std::min(before.top(), after.top()) +
                        2 * TILE_SPACING + 1);
    if (row.intersects(viewport()->rect())) viewport()->update();
  }
  // Checked after adding, so one large arrival can trigger the trim.
  if (pixel_bytes_ > pixel_budget_) release_far_tiles();
  if (was_loading) announce_tile_loaded(this, index);
}

void GalleryTileView::mark_without_thumbnail(std::size_t index) {
  // Only a grey tile can become Missing; a tile that has shown a thumbnail keeps its state.
  if (index >= states_.size() || states_[index] != TileState::Grey) return;
  states_[index] = TileState::Missing;
  announce_tile_loaded(this, index);
}

GalleryTileView::TileState GalleryTileView::tile_state(std::size_t index) const {
  // Indices past the tiles read as Grey.
  return index < states_.size() ? states_[index] : TileState::Grey;
}

QString GalleryTileView::tile_name(std::size_t index) const {
  return tile_name_ && index < grid_.count() ? tile_name_(index) : QString();
}

void GalleryTileView::set_tile_names(std::function<QString(std::size_t tile)> name_of_tile) {
  tile_name_ = std::move(name_of_tile);
}

std::pair<int, int> GalleryTileView::keep_band() const {
  // GALLERY_KEEP_SCREENS heights above the view's top and as many below its bottom: scrolled to
  // 1000 in a 500 px view, the band is [0, 2500).
  const int top = scroll_position();
  const int height = std::max(1, viewport()->height());
  return {top - GALLERY_KEEP_SCREENS * height, top + (GALLERY_KEEP_SCREENS + 1) * height};
}

bool GalleryTileView::in_keep_band(std::size_t index) const {
  const auto [top, bottom] = keep_band();
  const QRect rect = grid_.tile_rect(index);
  // A tile counts when its rect, widened by TILE_SPACING, overlaps [top, bottom).
  return rect.bottom() + TILE_SPACING >= top && rect.top() - TILE_SPACING < bottom;
}

void GalleryTileView::release(std::size_t index) {
  // Only Shown tiles: Grey, Wanted and Missing tiles stay as they are.
  if (states_[index] != TileState::Shown) return;
  if (const auto held = pixmaps_.find(index); held != pixmaps_.end()) {
    pixel_bytes_ -= cost(held->second);
    pixmaps_.erase(held);
  }
  states_[index] = TileState::Released;
}

void GalleryTileView::release_outside_band() {
  // Indices are gathered first because release erases from pixmaps_, which would break the loop
  // over it.
  std::vector<std::size_t> outside;
  for (const auto& [index, pixmap] : pixmaps_)
    if (!in_keep_band(index)) outside.push_back(index);
  for (const std::size_t index : outside) release(index);
}

void GalleryTileView::schedule_release() {
  // Many scroll steps in one event-loop turn give a single pass, run once control returns to the
  // loop.
  if (release_pending_) return;
  release_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    release_pending_ = false;
    release_outside_band();
  });
}

QPixmap GalleryTileView::tile_pixmap(std::size_t index) const {
  const auto held = pixmaps_.find(index);
  return held != pixmaps_.end() ? held->second : QPixmap();
}

bool GalleryTileView::tile_released(std::size_t index) const {
  // Wanted still counts as released: asked for, not yet back.
  return index < states_.size() &&
         (states_[index] == TileState::Released || states_[index] == TileState::Wanted);
}

QRect GalleryTileView::tile_viewport_rect(std::size_t index) const {
  return grid_.tile_rect(index).translated(0, -scroll_position());
}

// A 600 px viewport gives 60; never below 1.
int GalleryTileView::scroll_unit() const { return std::max(1, viewport()->height() / 10); }

void GalleryTileView::scroll_units(int units) {
  QScrollBar* bar = verticalScrollBar();
  // Computed in long long so units times the unit cannot overflow int, then clamped to the bar's
  // range.
  const long long target = (long long)bar->value() + (long long)units * scroll_unit();
  bar->setValue(int(std::clamp<long long>(target, bar->minimum(), bar->maximum())));
}

int GalleryTileView::scroll_position() const { return verticalScrollBar()->value(); }

void GalleryTileView::update_scroll_range() {
  QScrollBar* bar = verticalScrollBar();
  const int visible = viewport()->height();
  // The bar runs from 0 to content height minus visible height, never below 0.
  bar->setRange(0, std::max(0, grid_.content_size().height() - visible));
  bar->setPageStep(std::max(1, visible));
  bar->setSingleStep(scroll_unit());
}

void GalleryTileView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_range();
  schedule_release();
}

// The base class would move the viewport's pixels; here every tile is painted from
// scroll_position, so the whole viewport is repainted.
void GalleryTileView::scrollContentsBy(int, int) {
  viewport()->update();
  schedule_release();
}

void GalleryTileView::paintEvent(QPaintEvent* event) {
  ++paint_count_;
  QPainter painter(viewport());
  painter.fillRect(event->rect(), QColor(QLatin1String(CLR_BG)));
  const int top = scroll_position();
  // The band gives [first, last) in tile order; each tile is still tested against the exposed
  // rect.
  const auto [first, last] =
      grid_.tiles_in_band(top + event->rect().top(), top + event->rect().bottom() + 1);
  const QColor grey{QLatin1String(GALLERY_TILE_GREY)};
  for (std::size_t i = first; i < last; ++i) {
    const QRect rect = grid_.tile_rect(i).translated(0, -top);
    if (!rect.intersects(event->rect())) continue;
    if (states_[i] == TileState::Shown) {
      // Draws at most the rect's size from the pixmap's top-left.
      painter.drawPixmap(rect.topLeft(), pixmaps_.at(i), QRect(QPoint(0, 0), rect.size()));
    } else {
      painter.fillRect(rect, grey);
      // Only Released becomes Wanted, so a tile painted again before its answer is queued once.
      if (states_[i] == TileState::Released) {
        states_[i] = TileState::Wanted;
        wanted_.push_back(i);
      }
    }
  }
  // Where the keyboard is, while it is here.
  if (current_ && hasFocus() && *current_ >= first && *current_ < last) {
    // The frame sits 3 px out at the top-left and 2 px at the bottom-right, drawn with a 2 px pen.
    const QRect rect = grid_.tile_rect(*current_).translated(0, -top).adjusted(-3, -3, 2, 2);
    painter.setPen(QPen(QColor(QLatin1String(CLR_WHITE)), 2));
    painter.drawRect(rect);
  }
  if (!wanted_.empty() && !wanted_pending_) {
    // Asked after the paint: the answer may change tiles, which a paint must not see midway.
    wanted_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      wanted_pending_ = false;
      std::vector<std::size_t> indices;
      // Swapping empties wanted_, so tiles painted later start a new batch.
      indices.swap(wanted_);
      if (!indices.empty()) Q_EMIT tiles_wanted(std::move(indices));
    });
  }
}

void GalleryTileView::release_far_tiles() {
  // Down to three quarters of the budget, so that the next arrivals do not come here at once.
  const std::size_t goal = pixel_budget_ / 4 * 3;
  const int top = scroll_position();
  const auto [first, last] = grid_.tiles_in_band(top, top + std::max(1, viewport()->height()));
  // The middle of the first and last rows in view; with nothing in view, row 0.
  const int centre_row = first < last ? (grid_.row_of(first) + grid_.row_of(last - 1)) / 2 : 0;
  std::vector<std::pair<int, std::size_t>> candidates;  // (distance in rows, tile)
  for (const auto& [i, pixmap] : pixmaps_) {
    // Tiles in view are never let go here, so pixel_bytes_ may stay above the goal when the view
    // alone exceeds it.
    if (i >= first && i < last) continue;
    candidates.emplace_back(std::abs(grid_.row_of(i) - centre_row), i);
  }
  // Farthest rows first, ties by the lower index, so the order does not depend on the map's.
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  for (const auto& [distance, index] : candidates) {
    if (pixel_bytes_ <= goal) break;
    release(index);
  }
}

std::optional<std::size_t> GalleryTileView::tile_at_viewport(QPoint point) const {
  // Adds the scroll position to turn a viewport point into content coordinates.
  return grid_.tile_at(point + QPoint(0, scroll_position()));
}

void GalleryTileView::set_drag_path(std::function<std::string(std::size_t tile)> path_of_tile) {
  drag_path_ = std::move(path_of_tile);
}

void GalleryTileView::set_drag_runner(FileDragRunner runner) { drag_runner_ = std::move(runner); }

void GalleryTileView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_tile_ = tile_at_viewport(event->position().toPoint());
  // Kept to measure the drag distance in mouseMoveEvent.
  press_point_ = event->position().toPoint();
  if (pressed_tile_) {
    set_current_tile(*pressed_tile_);
    Q_EMIT tile_clicked(*pressed_tile_);
  }
}

void GalleryTileView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_tile_.reset();
}

void GalleryTileView::start_drag(std::size_t tile) {
  if (!drag_path_ || tile >= grid_.count()) return;
  std::string path = drag_path_(tile);
  if (path.empty()) return;
  const QPixmap thumbnail = tile_pixmap(tile);
  // The drag image is the held thumbnail fitted into 64×64 keeping its aspect, or none when the
  // tile holds no pixels.
  drag_files_out(this, {std::move(path)}, drag_runner_,
                 thumbnail.isNull() ? QPixmap()
                                    : thumbnail.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void GalleryTileView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first click of the pair already acted as a click.
  if (event->button() != Qt::LeftButton) return;
  if (const auto index = tile_at_viewport(event->position().toPoint()))
    Q_EMIT tile_double_clicked(*index);
}

void GalleryTileView::mouseMoveEvent(QMouseEvent* event) {
  // A drag starts once the left button has moved startDragDistance (Manhattan length) from the
  // press.
  if (pressed_tile_ && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - press_point_).manhattanLength() >=
          QApplication::startDragDistance()) {
    const std::size_t tile = *pressed_tile_;
    // Cleared before the drag so one press starts at most one drag.
    pressed_tile_.reset();
    start_drag(tile);
    return;
  }
  const bool over_tile = tile_at_viewport(event->position().toPoint()).has_value();
  viewport()->setCursor(over_tile ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Ignored, so the event goes on to the parent.
void GalleryTileView::wheelEvent(QWheelEvent* event) { event->ignore(); }

void GalleryTileView::set_current_tile(std::size_t index) {
  if (index >= grid_.count()) return;
  const std::optional<std::size_t> before = current_;
  current_ = index;
  scroll_to_tile(index);
  viewport()->update();
  // The previous tile is passed so screen readers hear the move from it.
  announce_current_tile_moved(this, before);
  announce_focus();
}

void GalleryTileView::activate_tile(std::size_t index, bool open) {
  if (index >= grid_.count()) return;
  set_current_tile(index);
  if (open) Q_EMIT tile_double_clicked(index);
  else Q_EMIT tile_clicked(index);
}

std::size_t GalleryTileView::first_tile_in_view() const {
  const int top = scroll_position();
  const auto [first, last] = grid_.tiles_in_band(top, top + std::max(1, viewport()->height()));
  // Nothing in view gives 0.
  if (first >= last) return 0;
  // The first row may show only its lower part; the first whole tile is the one to start from.
  for (std::size_t i = first; i < last; ++i)
    if (tile_viewport_rect(i).top() >= 0) return i;
  return first;
}

std::size_t GalleryTileView::tile_a_page_away(std::size_t at, int direction) const {
  const auto columns = std::size_t(grid_.columns());
  const int rows = grid_.rows();
  const int row = grid_.row_of(at);
  const int page = std::max(1, viewport()->height());
  // Whole rows within a visible height, counted the same way up and down, so that PageUp undoes
  // PageDown: down, the last row starting within a page below this one; up, the first row
  // starting within a page above it. At least one row on, never past the first or last.
  int target;
  if (direction > 0) {
    // Down by the header's rule: from row 5 with rows 100 px apart and a 350 px page, the last row
    // starting within 850 is row 8.
    target = std::max(row + 1, grid_.row_at(grid_.row_top(row) + page));
  } else {
    const int goal = grid_.row_top(row) - page;
    target = std::max(0, grid_.row_at(goal));
    // Up from row 5: the goal is 150; row 1 starts at 100, above it, so the target becomes row 2,
    // and PageDown from row 2 reaches row 5 again.
    if (target < row && grid_.row_top(target) < goal) ++target;
    target = std::min(target, row - 1);
  }
  target = std::clamp(target, 0, rows - 1);
  // The column is kept by at % columns, capped at the last tile: 4 columns and 10 tiles, tile 7
  // down to row 2 would be 11, so 9.
  return std::min(std::size_t(target) * columns + at % columns, grid_.count() - 1);
}

void GalleryTileView::scroll_to_tile(std::size_t index) {
  if (index >= grid_.count()) return;
  // Widened by TILE_SPACING so the gap around the tile comes into view too.
  const QRect rect = grid_.tile_rect(index).adjusted(0, -TILE_SPACING, 0, TILE_SPACING);
  QScrollBar* bar = verticalScrollBar();
  const int visible = viewport()->height();
  // Scrolls only when the tile is out of view, up to its top or down until its bottom meets the
  // view's.
  if (rect.top() < bar->value()) bar->setValue(rect.top());
  else if (rect.bottom() + 1 > bar->value() + visible) bar->setValue(rect.bottom() + 1 - visible);
}

void GalleryTileView::announce_focus() {
  // Sent only with a current tile, focus and an active screen reader; the child is the tile index.
  if (!current_ || !hasFocus() || !QAccessible::isActive()) return;
  QAccessibleEvent focused(this, QAccessible::Focus);
  focused.setChild(int(*current_));
  QAccessible::updateAccessibility(&focused);
}

void GalleryTileView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The current tile's frame is drawn only while focused, so focus changes repaint.
  viewport()->update();
  announce_focus();
}

void GalleryTileView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void GalleryTileView::keyPressEvent(QKeyEvent* event) {
  const std::size_t count = grid_.count();
  // With no tiles every key goes to the base class.
  if (count == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const auto columns = std::size_t(grid_.columns());
  // With no current tile, arrows and Space act on tile 0 and PageUp/PageDown pick the first tile
  // in view; Enter needs a current tile.
  const std::size_t at = current_.value_or(0);
  switch (event->key()) {
    case Qt::Key_Left:
      set_current_tile(current_ && at > 0 ? at - 1 : at);
      break;
    case Qt::Key_Right:
      set_current_tile(current_ && at + 1 < count ? at + 1 : at);
      break;
    case Qt::Key_Up:
      set_current_tile(current_ && at >= columns ? at - columns : at);
      break;
    case Qt::Key_Down:
      set_current_tile(current_ && at + columns < count ? at + columns : at);
      break;
    case Qt::Key_PageUp:
      set_current_tile(current_ ? tile_a_page_away(at, -1) : first_tile_in_view());
      break;
    case Qt::Key_PageDown:
      set_current_tile(current_ ? tile_a_page_away(at, 1) : first_tile_in_view());
      break;
    case Qt::Key_Home:
      set_current_tile(0);
      break;
    case Qt::Key_End:
      set_current_tile(count - 1);
      break;
    case Qt::Key_Space:
      activate_tile(at, false);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current_) activate_tile(*current_, true);
      break;
    default:
      // Other keys go to the base class and are not accepted here.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace tandrel
