#pragma once
// The gallery's items: one per file with the metadata the sort needs. Plain data, read when a
// gallery opens (gallery_order.h keeps them and sorts the tiles over them).

#include <cstdint>
#include <functional>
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
// A large list is read by several threads; the call returns when every status is in.
std::vector<GalleryItem> read_gallery_items(const std::vector<std::string>& paths);

struct GalleryFileStatus {
  double mtime = 0;
  std::int64_t size = 0;
};
// The statuses of `count` files into status[0 .. count), as read_gallery_items reads them;
// `path_at` gives each file's path as a C string and is called from several threads at once.
void read_gallery_status(std::size_t count, const std::function<const char*(std::size_t)>& path_at,
                         GalleryFileStatus* status);

// The code points of `text`; a byte that is not part of well-formed UTF-8 counts as the code
// point U+DC00 + byte, so that every name has its place among the others.
std::u32string name_code_points(std::string_view text);
// Well-formed UTF-8 (no surrogates, no overlong forms) orders by its bytes as by its code points.
bool well_formed_utf8(std::string_view text);

// A path as text to show: well-formed UTF-8 as it is, every other byte as "\xHH", so that a
// name in another encoding stays readable and tells its bytes.
QString readable_path(std::string_view path);

}  // namespace tandrel
