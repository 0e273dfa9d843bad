#pragma once
// The gallery's tile area: a scroll area that lays out every tile (GalleryGridLayout) but paints
// only the rows in view, so that ten thousand tiles cost no widget each and no time per tile
// while scrolling. Tiles without a thumbnail are grey squares. Main thread only.
//
// Only the tiles in view and GALLERY_KEEP_SCREENS screens above and below it hold their
// thumbnails' pixels, whatever the number of tiles; every other tile lets go of its thumbnail
// (keeping its size in the grid) and asks for it again through tiles_wanted once it comes back
// into view. A pixel budget caps even that band, for very large tiles on a very tall screen.
//
// The tiles take the keyboard: arrows move the current tile, PageUp/PageDown move it a screen up
// or down in its column, Home/End to the first or last tile, always scrolling it into view; Space
// asks for its preview (as a click), Enter opens it (as a double click). Screen readers see every
// tile as an item of a list (gallery_accessibility.h).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPoint>

#include "gallery/gallery_layout.h"
#include "platform/file_drag.h"

namespace tandrel {

inline constexpr std::size_t GALLERY_TILE_BYTES = std::size_t(96) << 20;
inline constexpr int GALLERY_KEEP_SCREENS = 2;
inline constexpr const char* GALLERY_TILE_GREY = "#222222";

class GalleryTileView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit GalleryTileView(QWidget* parent = nullptr, std::size_t pixel_budget = GALLERY_TILE_BYTES);
  ~GalleryTileView() override;
  Q_DISABLE_COPY_MOVE(GalleryTileView)

  // `count` grey tiles; every thumbnail shown so far is let go.
  void reset_tiles(std::size_t count, int tile_size, int columns);
  // Tile `index` shows `pixmap` and takes its size (holding the pixels only near the view).
  void show_tile(std::size_t index, const QPixmap& pixmap);
  // Tile `index` gets no thumbnail: its loader gave up.
  void mark_without_thumbnail(std::size_t index);

  enum class TileState : unsigned char { Grey, Shown, Released, Wanted, Missing };
  TileState tile_state(std::size_t index) const;
  // The tile's file name for screen readers; empty without a name function.
  QString tile_name(std::size_t index) const;
  void set_tile_names(std::function<QString(std::size_t tile)> name_of_tile);

  // The tile the keyboard is on; none until a click or a key picks one.
  std::optional<std::size_t> current_tile() const { return current_; }
  void set_current_tile(std::size_t index);
  // The tile becomes the current one and acts as clicked (or, with `open`, double-clicked).
  void activate_tile(std::size_t index, bool open);
  // Scrolls just enough to bring tile `index` wholly into view.
  void scroll_to_tile(std::size_t index);

  const GalleryGridLayout& grid() const { return grid_; }
  // The thumbnail tile `index` shows; null while grey (or let go).
  QPixmap tile_pixmap(std::size_t index) const;
  // A tile that showed a thumbnail and let go of it for the budget.
  bool tile_released(std::size_t index) const;
  // Where tile `index` is drawn, in viewport coordinates.
  QRect tile_viewport_rect(std::size_t index) const;
  std::size_t pixel_bytes() const { return pixel_bytes_; }
  std::size_t pixel_budget() const { return pixel_budget_; }
  void set_pixel_budget(std::size_t bytes) { pixel_budget_ = bytes; }

  // One scroll unit is a tenth of the visible height.
  int scroll_unit() const;
  void scroll_units(int units);
  int scroll_position() const;
  // Paint events handled so far (the benchmark's "first painted grid").
  int paint_count() const { return paint_count_; }

  // A tile dragged out of the view offers its file (platform/file_drag.h); no drag without this.
  void set_drag_path(std::function<std::string(std::size_t tile)> path_of_tile);
  // Runs the drag; QDrag::exec by default. Tests put a recorder here.
  void set_drag_runner(FileDragRunner runner);

 Q_SIGNALS:
  void tile_clicked(std::size_t index);
  void tile_double_clicked(std::size_t index);
  // Tiles in view whose thumbnails were let go; asked once per release.
  void tiles_wanted(std::vector<std::size_t> indices);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The tile area has no wheel scrolling of its own: the application-wide gallery wheel binding
  // scrolls it (gallery_wheel.h).
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void update_scroll_range();
  // The content rows [top, bottom) whose tiles keep their pixels.
  std::pair<int, int> keep_band() const;
  bool in_keep_band(std::size_t index) const;
  void release(std::size_t index);
  void release_outside_band();
  void schedule_release();
  void announce_focus();
  std::optional<std::size_t> tile_at_viewport(QPoint point) const;
  // The first tile wholly in view (else the first partly in view); 0 with none.
  std::size_t first_tile_in_view() const;
  // The tile in the same column a visible height above (direction -1) or below (+1) tile `at`,
  // at least one row away where there is one, at most the first or last row (the last tile when
  // the last row is shorter).
  std::size_t tile_a_page_away(std::size_t at, int direction) const;
  std::size_t cost(const QPixmap& pixmap) const;
  void release_far_tiles();

  void start_drag(std::size_t tile);

  GalleryGridLayout grid_;
  std::function<std::string(std::size_t)> drag_path_;
  FileDragRunner drag_runner_;
  std::optional<std::size_t> pressed_tile_;  // the tile under a left press, until its release
  QPoint press_point_;
  // Only the tiles holding pixels (those near the view) have an entry: a grid of any size
  // costs a byte of state per tile and no pixmap object.
  std::unordered_map<std::size_t, QPixmap> pixmaps_;
  std::vector<TileState> states_;
  bool release_pending_ = false;
  std::function<QString(std::size_t)> tile_name_;
  std::optional<std::size_t> current_;
  std::size_t pixel_bytes_ = 0;
  std::size_t pixel_budget_;
  int paint_count_ = 0;
  bool wanted_pending_ = false;
  std::vector<std::size_t> wanted_;
};

}  // namespace tandrel
