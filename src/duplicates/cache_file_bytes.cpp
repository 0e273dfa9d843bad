/*
 * Reads a whole cache file through read_regular_file relative to the current folder, and creates a
 * cache folder path one level at a time.
 */
#include "duplicates/cache_file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/regular_file_read.h"

namespace tandrel::cache_bytes {

std::optional<std::string> read_cache_file(const std::string& path, std::size_t max_bytes) {
  RegularFileRead read = read_regular_file(AT_FDCWD, path, max_bytes);
  if (!read.ok()) return std::nullopt;
  return std::move(read.bytes);
}

bool make_private_folders(const std::string& folder) {
  // Searching from index 1 skips the root's slash, so for "/a/b" the loop makes "/a" and then
  // "/a/b". A level that already exists (EEXIST) counts as made.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace tandrel::cache_bytes
