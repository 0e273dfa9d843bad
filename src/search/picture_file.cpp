#include "search/picture_file.h"

#include "search/regular_file.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace tandrel {
namespace {

// Up to `size` bytes from `offset`; fewer only at the end of the file; false on error.
bool read_at(int fd, std::string& into, std::size_t size) {
  into.resize(size);
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n = pread(fd, into.data() + total, size - total, off_t(total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += std::size_t(n);
  }
  into.resize(total);
  return true;
}

}  // namespace

PictureText read_picture_file_text(const std::string& path) {
  try {
    struct stat status;
    const FileDescriptor fd = open_regular_file(path, &status);
    if (!fd || status.st_size <= 0) return {};
    std::string bytes;
    // The signature first: most files are not pictures and are never read further.
    if (!read_at(fd.get(), bytes, 16) || picture_format(bytes) == PictureFormat::None) return {};
    const std::size_t size = std::min(std::size_t(status.st_size), MAX_PICTURE_FILE_READ_BYTES);
    if (!read_at(fd.get(), bytes, size)) return {};
    return read_picture_text(bytes);
  } catch (...) {
    return {};
  }
}

std::optional<std::string> picture_file_description(const std::string& path, std::size_t max_chars) {
  try {
    return picture_description(read_picture_file_text(path), max_chars);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tandrel
