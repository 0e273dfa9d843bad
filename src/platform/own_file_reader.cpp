/*
 * Opens a file without following a link or waiting on a FIFO, then checks its type and size on the
 * open descriptor itself, so the file checked is the file read. read_own_file builds on
 * open_own_file, sizing its buffer from the reported size and reading to end of file. Each problem
 * comes back as a value with its errno, never an exception, and leaves no descriptor open and no
 * bytes kept.
 */
#include "platform/own_file_reader.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {

OwnFileOpen open_own_file(const std::string& path, std::int64_t max_bytes) {
  OwnFileOpen opened;
  // O_NONBLOCK keeps a FIFO without a writer from stalling the open; O_NOFOLLOW refuses a symbolic
  // link in the last component.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    opened.error = errno;
    // O_NOFOLLOW reports a symbolic link as ELOOP (EMLINK on some BSDs).
    opened.problem = errno == ENOENT   ? OwnFileProblem::Missing
                     : errno == ELOOP || errno == EMLINK ? OwnFileProblem::NotRegular
                                                         : OwnFileProblem::Unreadable;
    return opened;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    opened.error = errno;
    opened.problem = OwnFileProblem::Unreadable;
    ::close(fd);
    return opened;
  }
  // Checked after the open, on the descriptor, so a name swapped after a separate stat could not
  // slip through.
  if (!S_ISREG(st.st_mode)) {
    opened.problem = OwnFileProblem::NotRegular;
    ::close(fd);
    return opened;
  }
  if (st.st_size > max_bytes) {
    opened.problem = OwnFileProblem::TooLarge;
    ::close(fd);
    return opened;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  opened.fd = fd;
  opened.size = static_cast<std::int64_t>(st.st_size);
  return opened;
}

OwnFileRead read_own_file(const std::string& path, std::int64_t max_bytes) {
  OwnFileRead read;
  const OwnFileOpen opened = open_own_file(path, max_bytes);
  if (opened.fd < 0) {
    read.problem = opened.problem;
    read.error = opened.error;
    return read;
  }
  // What the file holds now, not a fixed allocation: one byte more tells a file that grew.
  read.bytes.resize(static_cast<std::size_t>(opened.size) + 1);
  std::size_t got = 0;
  for (;;) {
    // A full buffer past the budget is refused. Otherwise it doubles plus one, by at most 1 MiB a
    // step: a 10-byte file gets 11 bytes, and if it grew to fill them under a larger budget, 23.
    if (got == read.bytes.size()) {
      if (static_cast<std::int64_t>(got) > max_bytes) {
        read.problem = OwnFileProblem::TooLarge;
        break;
      }
      read.bytes.resize(got + std::min<std::size_t>(got + 1, 1 << 20));
    }
    const ssize_t n = ::read(opened.fd, read.bytes.data() + got, read.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read.problem = OwnFileProblem::Unreadable;
      read.error = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(opened.fd);
  // Also catches a file that grew past the budget but ended before the buffer filled: a budget of
  // 10 with 15 bytes read.
  if (read.problem != OwnFileProblem::None || static_cast<std::int64_t>(got) > max_bytes) {
    if (read.problem == OwnFileProblem::None) read.problem = OwnFileProblem::TooLarge;
    read.bytes.clear();
    return read;
  }
  read.bytes.resize(got);
  return read;
}

}  // namespace tandrel
