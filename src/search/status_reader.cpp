/*
 * Reads each path's status relative to an open descriptor of its parent folder, reopening that
 * descriptor only when the parent text changes. Paths with no slash, a slash only at the start or
 * a trailing slash, and parents that cannot be opened, fall back to plain stat.
 */
#include "search/status_reader.h"

#include <fcntl.h>
#include <unistd.h>

namespace tandrel {

StatusReader::~StatusReader() {
  if (parent_fd_ >= 0) close(parent_fd_);
}

bool StatusReader::read(const std::string& path, struct stat& status) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
    return stat(path.c_str(), &status) == 0;
  }
  const std::string_view parent(path.data(), slash);
  if (parent_fd_ < 0 || parent != parent_) {
    if (parent_fd_ >= 0) close(parent_fd_);
    parent_.assign(parent);
    parent_fd_ = open(parent_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd_ < 0) {
      parent_.clear();
      return stat(path.c_str(), &status) == 0;
    }
  }
  return fstatat(parent_fd_, path.c_str() + slash + 1, &status, 0) == 0;
}

}  // namespace tandrel
