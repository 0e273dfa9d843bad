/*
 * Opens a path relative to a folder descriptor without blocking and, when asked, without following
 * a final link. It then checks with fstat, on the descriptor itself, that the target is a regular
 * file within the byte limit. read_regular_file builds on that open and closes the descriptor
 * through a local closer. It reads to end of file into a string sized from the status, which grows
 * up to one byte past the limit.
 */
#include "platform/regular_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tandrel {

RegularFileOpen open_regular_file(int folder_fd, const std::string& path, std::size_t max_bytes,
                                  FinalLink final_link) {
  RegularFileOpen opened;
  // O_NONBLOCK keeps the open from waiting on a named pipe, and O_NOCTTY keeps a terminal device
  // from becoming the controlling terminal.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (final_link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::openat(folder_fd, path.c_str(), flags);
  if (fd < 0) {
    opened.error = errno;
    return opened;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    opened.error = errno;
    ::close(fd);
    return opened;
  }
  // Checked on the open descriptor rather than the name, so what is tested is what will be read.
  if (!S_ISREG(status.st_mode)) {
    opened.status = RegularFileStatus::NotRegular;
    ::close(fd);
    return opened;
  }
  if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > max_bytes) {
    opened.status = RegularFileStatus::TooLarge;
    ::close(fd);
    return opened;
  }
  // Non-blocking only mattered for the open itself; a regular file's reads never wait on a writer.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  opened.status = RegularFileStatus::Read;
  opened.fd = fd;
  opened.size = static_cast<std::int64_t>(status.st_size);
  return opened;
}

RegularFileRead read_regular_file(int folder_fd, const std::string& path, std::size_t max_bytes,
                                  FinalLink final_link) {
  RegularFileRead result;
  const RegularFileOpen opened = open_regular_file(folder_fd, path, max_bytes, final_link);
  if (!opened.ok()) {
    result.status = opened.status;
    result.error = opened.error;
    return result;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{opened.fd};
  // The size the status gives, and one byte more to notice a file that grew since; a file that
  // shrank is read as far as it goes.
  std::string bytes(static_cast<std::size_t>(opened.size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer either grows or proves the file too large. Doubling is capped at max_bytes + 1
    // so one byte past the limit is still seen. With a status size of 10 and a limit of 100 the
    // sizes go 11, 22, 44, 88 and 101, and filling 101 gives TooLarge.
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) {
        result.status = RegularFileRead::Status::TooLarge;
        return result;
      }
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    const ssize_t got = ::read(opened.fd, bytes.data() + filled, bytes.size() - filled);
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
