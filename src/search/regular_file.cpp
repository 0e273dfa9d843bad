#include "search/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace tandrel {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

bool is_special_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISDIR(status.st_mode);
}

FileDescriptor open_regular_file(const std::string& path, struct stat* status) {
  struct stat local;
  struct stat& st = status ? *status : local;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // The path may have been replaced since: O_NONBLOCK keeps open() itself from waiting for a
  // FIFO's writer, and the descriptor is checked again.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace tandrel
