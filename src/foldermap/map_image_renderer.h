#pragma once
// Draws a folder map as a PNG image at a scale (`generate_and_save`): the layout of the map window
// with every coordinate multiplied by the scale, the window's zoom left out. The image is painted
// and encoded in bands of rows, so its height has no limit of the image library and memory stays
// bounded. Runs on any thread (a worker in the application); it only reads the layout.

#include <cstddef>
#include <string>

#include <QString>

#include "foldermap/folder_map_layout.h"

namespace tandrel {

struct MapImageResult {
  enum class Status { Saved, OutOfMemory, Failed };
  Status status = Status::Failed;
  QString reason;  // Failed: why, in the user's words
  bool saved() const { return status == Status::Saved; }
};

struct MapImageLimits {
  // Memory for one band of painted rows; a band has at least one row.
  std::size_t band_bytes = std::size_t(32) << 20;
  // A single row above this counts as memory that cannot be obtained.
  std::size_t max_row_bytes = std::size_t(1) << 30;
  // Painting goes in tiles at most this wide, which keeps painter coordinates small.
  int tile_width = 16384;
};

// "Meiryo" where installed, else Noto Sans CJK JP, so that Japanese names are drawn.
inline constexpr const char* MAP_IMAGE_FONT_FAMILIES[] = {"Meiryo", "Noto Sans CJK JP"};

MapImageResult generate_and_save(const FolderMapLayout& layout, double scale,
                                 const std::string& path, const MapImageLimits& limits = {});

}  // namespace tandrel
