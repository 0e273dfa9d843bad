#include "platform/regular_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tandrel {

RegularFileRead read_regular_file(int folder_fd, const std::string& path, std::size_t max_bytes,
                                  FinalLink final_link) {
  RegularFileRead result;
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (final_link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::openat(folder_fd, path.c_str(), flags);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    result.error = errno;
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.status = RegularFileRead::Status::NotRegular;
    return result;
  }
  if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > max_bytes) {
    result.status = RegularFileRead::Status::TooLarge;
    return result;
  }
  // The size the status gives, and one byte more to notice a file that grew since; a file that
  // shrank is read as far as it goes.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) {
        result.status = RegularFileRead::Status::TooLarge;
        return result;
      }
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.status = RegularFileRead::Status::ReadFailed;
      result.error = errno;
      return result;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) {
    result.status = RegularFileRead::Status::TooLarge;
    return result;
  }
  bytes.resize(filled);
  result.bytes = std::move(bytes);
  result.status = RegularFileRead::Status::Read;
  return result;
}

}  // namespace tandrel
