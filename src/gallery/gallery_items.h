#pragma once
// The gallery's items: one per file with the metadata the sort needs, and the sort itself.
// Plain data; built and sorted on the main thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace tandrel {

enum class GallerySortKey { Name, Mtime, Size };

struct GalleryItem {
  std::string path;   // as received (bytes)
  std::string name;   // the path's base name
  double mtime = 0;   // seconds since the epoch; 0 when the metadata could not be read
  std::int64_t size = 0;  // bytes; 0 when the metadata could not be read
};

// Reads each file's status (symbolic links followed); a file whose status cannot be read keeps
// its place with mtime 0 and size 0. Never opens a file, so a FIFO or a device is harmless.
std::vector<GalleryItem> read_gallery_items(const std::vector<std::string>& paths);

// Stable in both directions: items with equal keys keep their current relative order. Names
// compare by code points (upper case before lower case); a byte that is not part of well-formed
// UTF-8 counts as the code point U+DC00 + byte, so every name has its place.
void sort_gallery_items(std::vector<GalleryItem>& items, GallerySortKey key, bool descending);

// The code points of `text` as above.
std::u32string name_code_points(std::string_view text);

// A path as text to show: well-formed UTF-8 as it is, every other byte as "\xHH", so that a
// name in another encoding stays readable and tells its bytes.
QString readable_path(std::string_view path);

}  // namespace tandrel
