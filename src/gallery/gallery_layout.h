#pragma once
// The gallery's grid: the tile-size rule, the column count and the placement of tiles that take
// their thumbnail's size. Pure logic, no widget; main thread.
//
// Every tile sits in a cell of a grid whose columns are as wide as their widest tile and whose
// rows are as tall as their tallest tile; inside its cell a tile is centred with 5 + 2 pixels of
// space on each side. A tile without a thumbnail is a t x t square.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tandrel {

inline constexpr int DEFAULT_TILE_SIZE = 120;
// Above this a tile size is taken as this: a box of 1024 x 1024 is already 4 MiB per tile, and
// every tile is a request to the engine for an image of that box.
inline constexpr int MAX_TILE_SIZE = 1024;
inline constexpr int TILE_LABEL_PADDING = 5;
inline constexpr int TILE_FRAME_PADDING = 2;
inline constexpr int TILE_SPACING = TILE_LABEL_PADDING + TILE_FRAME_PADDING;
inline constexpr int COLUMN_ALLOWANCE = 25;

// The tile-size entry's text as a decimal whole number with blanks around it allowed (digits of
// any script, so full-width "１２０" reads as 120). Not such a number, or 0 and below:
// DEFAULT_TILE_SIZE. Above MAX_TILE_SIZE: MAX_TILE_SIZE.
int tile_size_from_text(const QString& text);

// max(1, width div (tile_size + COLUMN_ALLOWANCE)).
int gallery_column_count(int width, int tile_size);

// Every change and every question costs at most a row's tiles and a logarithm of the row count,
// so that a grid of hundreds of thousands of tiles takes each arriving thumbnail in passing.
class GalleryGridLayout final {
 public:
  GalleryGridLayout() = default;

  // `count` grey tiles of tile_size x tile_size in `columns` columns.
  void reset(std::size_t count, int tile_size, int columns);
  // The tile now shows an image of `size` (at most tile_size on each side).
  void set_tile_size(std::size_t index, QSize size);

  std::size_t count() const { return sizes_.size(); }
  int columns() const { return columns_; }
  int rows() const { return int(row_height_.size()); }
  int tile_size() const { return tile_size_; }
  QSize tile_image_size(std::size_t index) const;

  // Bounding box of the whole grid, from the origin.
  QSize content_size() const;
  // Where tile `index` draws its image.
  QRect tile_rect(std::size_t index) const;
  // The tile whose image covers `point`; the spacing around images belongs to no tile.
  std::optional<std::size_t> tile_at(QPoint point) const;
  // Tiles of the rows that meet the band [top, bottom) of the content, as [first, last).
  std::pair<std::size_t, std::size_t> tiles_in_band(int top, int bottom) const;
  // The row of tile `index`.
  int row_of(std::size_t index) const { return int(index / std::size_t(columns_)); }
  // Where row `row`'s span starts: the sum of the pitches (height and spacing) above it.
  int row_top(int row) const;
  // The row whose span [top, next top) holds `y` (rows() when y is below the grid, -1 above).
  int row_at(int y) const;

 private:
  struct TileSize {
    std::int16_t width;
    std::int16_t height;
  };
  void add_row_pitch(int row, int delta);
  void refresh_column_x();

  int tile_size_ = DEFAULT_TILE_SIZE;
  int columns_ = 1;
  std::vector<TileSize> sizes_;
  // Per column, how many of its tiles have each width (0..tile_size): the widest is found
  // again without a walk over the column when its widest tile shrinks.
  std::vector<std::vector<std::int32_t>> column_widths_;
  std::vector<int> column_width_;
  std::vector<int> column_x_;  // one entry more than the columns in use
  std::vector<int> row_height_;
  // Row pitches (height plus spacing) as a Fenwick tree: row tops are prefix sums.
  std::vector<int> row_tree_;
  int content_height_ = 0;
};

}  // namespace tandrel
