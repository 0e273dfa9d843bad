#include "gallery/gallery_layout.h"

#include <algorithm>
#include <limits>

namespace tandrel {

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

int gallery_column_count(int width, int tile_size) {
  const int pitch = tile_size + COLUMN_ALLOWANCE;
  if (pitch <= 0 || width <= 0) return 1;
  return std::max(1, width / pitch);
}

void GalleryGridLayout::reset(std::size_t count, int tile_size, int columns) {
  tile_size_ = std::clamp(tile_size, 1, MAX_TILE_SIZE);
  columns_ = std::max(1, columns);
  const auto side = std::int16_t(tile_size_);
  sizes_.assign(count, TileSize{side, side});
  dirty_ = true;
}

void GalleryGridLayout::set_tile_size(std::size_t index, QSize size) {
  if (index >= sizes_.size()) return;
  // An image never exceeds its box; one that did (a thumbnailer that broke its promise) is
  // still placed, clipped to the tile.
  const TileSize clamped{std::int16_t(std::clamp(size.width(), 1, tile_size_)),
                         std::int16_t(std::clamp(size.height(), 1, tile_size_))};
  TileSize& current = sizes_[index];
  if (current.width == clamped.width && current.height == clamped.height) return;
  current = clamped;
  dirty_ = true;
}

QSize GalleryGridLayout::tile_image_size(std::size_t index) const {
  if (index >= sizes_.size()) return {};
  return {sizes_[index].width, sizes_[index].height};
}

void GalleryGridLayout::update() const {
  if (!dirty_) return;
  const int row_count = rows();
  const int column_count = sizes_.empty() ? 0 : std::min<int>(columns_, int(sizes_.size()));
  column_width_.assign(std::size_t(column_count), 0);
  row_height_.assign(std::size_t(row_count), 0);
  for (std::size_t i = 0; i < sizes_.size(); ++i) {
    int& width = column_width_[i % std::size_t(columns_)];
    int& height = row_height_[i / std::size_t(columns_)];
    width = std::max<int>(width, sizes_[i].width);
    height = std::max<int>(height, sizes_[i].height);
  }
  column_x_.assign(std::size_t(column_count) + 1, 0);
  for (int c = 0; c < column_count; ++c)
    column_x_[std::size_t(c) + 1] = column_x_[std::size_t(c)] + column_width_[std::size_t(c)] + 2 * TILE_SPACING;
  row_y_.assign(std::size_t(row_count) + 1, 0);
  for (int r = 0; r < row_count; ++r)
    row_y_[std::size_t(r) + 1] = row_y_[std::size_t(r)] + row_height_[std::size_t(r)] + 2 * TILE_SPACING;
  dirty_ = false;
}

QSize GalleryGridLayout::content_size() const {
  update();
  if (sizes_.empty()) return {0, 0};
  return {column_x_.back(), row_y_.back()};
}

QRect GalleryGridLayout::tile_rect(std::size_t index) const {
  if (index >= sizes_.size()) return {};
  update();
  const std::size_t column = index % std::size_t(columns_);
  const std::size_t row = index / std::size_t(columns_);
  const TileSize size = sizes_[index];
  const int x = column_x_[column] + TILE_SPACING + (column_width_[column] - size.width) / 2;
  const int y = row_y_[row] + TILE_SPACING + (row_height_[row] - size.height) / 2;
  return {x, y, size.width, size.height};
}

std::optional<std::size_t> GalleryGridLayout::tile_at(QPoint point) const {
  if (sizes_.empty()) return std::nullopt;
  update();
  const auto column_it = std::upper_bound(column_x_.begin(), column_x_.end(), point.x());
  const auto row_it = std::upper_bound(row_y_.begin(), row_y_.end(), point.y());
  if (column_it == column_x_.begin() || column_it == column_x_.end()) return std::nullopt;
  if (row_it == row_y_.begin() || row_it == row_y_.end()) return std::nullopt;
  const auto column = std::size_t(column_it - column_x_.begin() - 1);
  const auto row = std::size_t(row_it - row_y_.begin() - 1);
  const std::size_t index = row * std::size_t(columns_) + column;
  if (index >= sizes_.size() || !tile_rect(index).contains(point)) return std::nullopt;
  return index;
}

std::pair<std::size_t, std::size_t> GalleryGridLayout::tiles_in_band(int top, int bottom) const {
  if (sizes_.empty() || bottom <= top) return {0, 0};
  update();
  // Rows whose span [row_y, next row_y) meets the band.
  const auto first_it = std::upper_bound(row_y_.begin(), row_y_.end(), top);
  const auto last_it = std::lower_bound(row_y_.begin(), row_y_.end(), bottom);
  const int first_row = std::max(0, int(first_it - row_y_.begin()) - 1);
  const int end_row = std::min(rows(), int(last_it - row_y_.begin()));
  if (end_row <= first_row) return {0, 0};
  const std::size_t first = std::size_t(first_row) * std::size_t(columns_);
  const std::size_t last = std::min(sizes_.size(), std::size_t(end_row) * std::size_t(columns_));
  return {first, last};
}

}  // namespace tandrel
