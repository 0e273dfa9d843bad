/*
 * Turns the tile-size entry's text and the view's width into a tile size and a column count, and
 * keeps a grid whose tiles shrink to their thumbnails. reset makes every tile a full square and
 * builds all the derived state. set_tile_size updates a per-column width histogram, which finds
 * each column's widest tile, and each row's tallest height; a height change goes into a Fenwick
 * tree of row pitches. tile_rect, tile_at and tiles_in_band read the column_x_ edges and that
 * tree.
 */
#include "gallery/gallery_layout.h"

#include <algorithm>
#include <limits>

namespace tandrel {

// A single leading sign is accepted. "+0120" gives 120, while "-5", "-0", "+" and "12a" give
// DEFAULT_TILE_SIZE. "99999999999" stops growing at INT_MAX, so it cannot overflow, and then
// becomes MAX_TILE_SIZE.
int tile_size_from_text(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < trimmed.size() && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-'))) {
    negative = trimmed[i] == QLatin1Char('-');
    ++i;
  }
  if (i == trimmed.size()) return DEFAULT_TILE_SIZE;
  long long value = 0;
  for (; i < trimmed.size(); ++i) {
    const int digit = trimmed[i].digitValue();
    if (digit < 0 || trimmed[i].category() != QChar::Number_DecimalDigit) return DEFAULT_TILE_SIZE;
    value = std::min<long long>(value * 10 + digit, std::numeric_limits<int>::max());
  }
  if (negative || value <= 0) return DEFAULT_TILE_SIZE;
  return int(std::min<long long>(value, MAX_TILE_SIZE));
}

// Example: a width of 1000 and a tile of 120 give a pitch of 145 and 6 columns. A width of 0 or
// less still gives one column.
int gallery_column_count(int width, int tile_size) {
  const int pitch = tile_size + COLUMN_ALLOWANCE;
  if (pitch <= 0 || width <= 0) return 1;
  return std::max(1, width / pitch);
}

void GalleryGridLayout::reset(std::size_t count, int tile_size, int columns) {
  // The clamp keeps every width inside the int16 TileSize and inside a width histogram of
  // tile_size+1 slots.
  tile_size_ = std::clamp(tile_size, 1, MAX_TILE_SIZE);
  columns_ = std::max(1, columns);
  const auto side = std::int16_t(tile_size_);
  sizes_.assign(count, TileSize{side, side});
  const std::size_t row_count = (count + std::size_t(columns_) - 1) / std::size_t(columns_);
  // With fewer tiles than columns, the unused columns stay out of column_x_ and content_size.
  const std::size_t column_count = std::min(std::size_t(columns_), count);
  column_widths_.assign(column_count, std::vector<std::int32_t>(std::size_t(tile_size_) + 1, 0));
  // Column c holds ceil((count - c) / columns) tiles, all counted at full width. For example, 10
  // tiles in 4 columns give 3, 3, 2 and 2.
  for (std::size_t c = 0; c < column_count; ++c)
    column_widths_[c][std::size_t(tile_size_)] = std::int32_t((count - c + std::size_t(columns_) - 1) / std::size_t(columns_));
  column_width_.assign(column_count, tile_size_);
  refresh_column_x();
  row_height_.assign(row_count, tile_size_);
  // Every row has the same pitch: the tree's node i holds the sum of lowbit(i) pitches.
  const int pitch = tile_size_ + 2 * TILE_SPACING;
  row_tree_.assign(row_count + 1, 0);
  // Filled in one linear pass instead of row_count updates. With a tile of 120 the pitch is 134,
  // so node 6 (lowbit 2) holds 268 and node 8 holds 1072.
  for (std::size_t i = 1; i <= row_count; ++i) row_tree_[i] = int(i & (~i + 1)) * pitch;
  content_height_ = int(row_count) * pitch;
}

void GalleryGridLayout::refresh_column_x() {
  // column_x_[c] is the left edge of column c's cell, and the last entry is the grid's width. It
  // is rebuilt only when a column's widest tile changes.
  column_x_.assign(column_width_.size() + 1, 0);
  for (std::size_t c = 0; c < column_width_.size(); ++c)
    column_x_[c + 1] = column_x_[c] + column_width_[c] + 2 * TILE_SPACING;
}

void GalleryGridLayout::add_row_pitch(int row, int delta) {
  if (delta == 0) return;
  // Row r is node r + 1 of the one-based tree. Each step adds the lowest set bit, so O(log rows)
  // nodes change. content_height_ follows so that row_at can answer below the grid at once.
  for (std::size_t i = std::size_t(row) + 1; i < row_tree_.size(); i += i & (~i + 1)) row_tree_[i] += delta;
  content_height_ += delta;
}

int GalleryGridLayout::row_top(int row) const {
  int top = 0;
  // Sums rows 0 to row-1 by stripping the lowest bit each step. Row 0 gives 0; row 6 adds node 6
  // (rows 4 and 5) and node 4 (rows 0 to 3).
  for (std::size_t i = std::size_t(row); i > 0; i -= i & (~i + 1)) top += row_tree_[i];
  return top;
}

int GalleryGridLayout::row_at(int y) const {
  if (y < 0) return -1;
  if (y >= content_height_) return rows();
  // The largest row whose top is at most y: descend the tree from its highest power of two.
  std::size_t position = 0;
  int remaining = y;
  std::size_t step = 1;
  while (step * 2 < row_tree_.size()) step *= 2;
  for (; step > 0; step /= 2) {
    // position counts the whole rows whose total fits in y. With a pitch of 134, y = 134 lands in
    // row 1 and y = 133 in row 0, because a span includes its top.
    if (position + step < row_tree_.size() && row_tree_[position + step] <= remaining) {
      position += step;
      remaining -= row_tree_[position];
    }
  }
  return int(position);
}

void GalleryGridLayout::set_tile_size(std::size_t index, QSize size) {
  if (index >= sizes_.size()) return;
  // An image never exceeds its box; one that did (a thumbnailer that broke its promise) is
  // still placed, clipped to the tile.
  const TileSize clamped{std::int16_t(std::clamp(size.width(), 1, tile_size_)),
                         std::int16_t(std::clamp(size.height(), 1, tile_size_))};
  TileSize& current = sizes_[index];
  // An unchanged size costs nothing. Tiles fill rows left to right, so the index gives the column
  // and the row.
  if (current.width == clamped.width && current.height == clamped.height) return;
  const std::size_t column = index % std::size_t(columns_);
  const int row = row_of(index);
  if (current.width != clamped.width) {
    std::vector<std::int32_t>& widths = column_widths_[column];
    // The tile moves from its old width slot to its new one. The search starts at the larger of
    // the old column width and the new width, then walks down to the first non-empty slot. If a
    // 120 shrinks to 80 while the column's others are 90 and 60, the search stops at 90.
    --widths[std::size_t(current.width)];
    ++widths[std::size_t(clamped.width)];
    int widest = std::max<int>(column_width_[column], clamped.width);
    while (widest > 0 && widths[std::size_t(widest)] == 0) --widest;
    if (widest != column_width_[column]) {
      column_width_[column] = widest;
      refresh_column_x();
    }
  }
  // The new size is stored before the scan, or the row's tallest would still count the old height.
  current = clamped;
  const std::size_t first = std::size_t(row) * std::size_t(columns_);
  const std::size_t last = std::min(sizes_.size(), first + std::size_t(columns_));
  int tallest = 0;
  // Only this row's tiles are scanned, at most columns_ of them, because a height can shrink as
  // well as grow.
  for (std::size_t i = first; i < last; ++i) tallest = std::max<int>(tallest, sizes_[i].height);
  add_row_pitch(row, tallest - row_height_[std::size_t(row)]);
  row_height_[std::size_t(row)] = tallest;
}

QSize GalleryGridLayout::tile_image_size(std::size_t index) const {
  if (index >= sizes_.size()) return {};
  return {sizes_[index].width, sizes_[index].height};
}

QSize GalleryGridLayout::content_size() const {
  if (sizes_.empty()) return {0, 0};
  return {column_x_.back(), content_height_};
}

QRect GalleryGridLayout::tile_rect(std::size_t index) const {
  if (index >= sizes_.size()) return {};
  const std::size_t column = index % std::size_t(columns_);
  const int row = row_of(index);
  const TileSize size = sizes_[index];
  // Centred in its cell: a column width of 120 and an image width of 80 put the image at the
  // column edge + 7 + 20.
  const int x = column_x_[column] + TILE_SPACING + (column_width_[column] - size.width) / 2;
  const int y = row_top(row) + TILE_SPACING + (row_height_[std::size_t(row)] - size.height) / 2;
  return {x, y, size.width, size.height};
}

std::optional<std::size_t> GalleryGridLayout::tile_at(QPoint point) const {
  if (sizes_.empty()) return std::nullopt;
  // begin means x is left of the grid, and end means x is at or past its right edge. Otherwise the
  // column is the edge before the iterator.
  const auto column_it = std::upper_bound(column_x_.begin(), column_x_.end(), point.x());
  if (column_it == column_x_.begin() || column_it == column_x_.end()) return std::nullopt;
  const int row = row_at(point.y());
  if (row < 0 || row >= rows()) return std::nullopt;
  const auto column = std::size_t(column_it - column_x_.begin() - 1);
  const std::size_t index = std::size_t(row) * std::size_t(columns_) + column;
  // A short last row, the spacing, or the empty part of a cell around a smaller image hits no
  // tile.
  if (index >= sizes_.size() || !tile_rect(index).contains(point)) return std::nullopt;
  return index;
}

std::pair<std::size_t, std::size_t> GalleryGridLayout::tiles_in_band(int top, int bottom) const {
  if (sizes_.empty() || bottom <= top) return {0, 0};
  // Rows whose span [row top, next row top) meets the band.
  const int first_row = std::max(0, row_at(top));
  const int end_row = std::min(rows(), row_at(bottom - 1) + 1);
  if (end_row <= first_row) return {0, 0};
  const std::size_t first = std::size_t(first_row) * std::size_t(columns_);
  // Whole rows are returned; a short last row stops at count.
  const std::size_t last = std::min(sizes_.size(), std::size_t(end_row) * std::size_t(columns_));
  return {first, last};
}

}  // namespace tandrel
