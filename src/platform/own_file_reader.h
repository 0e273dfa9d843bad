#pragma once
// Opening a file that the program keeps in its own folders (journals, caches, settings, lists)
// without trusting what stands there: a FIFO, a device or a symbolic link under the expected name
// never blocks or redirects the read, and a file larger than the caller's budget is refused
// before a byte of it is read. Widget-free; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

// Why an own file could not be opened or read.
enum class OwnFileProblem {
  None,
  Missing,     // nothing stands there
  Unreadable,  // the system refused (errno in `error`)
  NotRegular,  // a FIFO, device, folder or symbolic link
  TooLarge,    // over the caller's budget
};

struct OwnFileOpen {
  int fd = -1;  // blocking, close-on-exec, owned by the caller; -1 on a problem
  std::int64_t size = 0;
  OwnFileProblem problem = OwnFileProblem::None;
  int error = 0;
};

// Opens `path` for reading with O_NONBLOCK | O_NOFOLLOW, checks on the open descriptor that it
// is a regular file of at most `max_bytes`, and hands it back in blocking mode.
OwnFileOpen open_own_file(const std::string& path, std::int64_t max_bytes);

struct OwnFileRead {
  std::string bytes;
  OwnFileProblem problem = OwnFileProblem::None;
  int error = 0;
};

// The whole of a small own file, read through open_own_file; a file that grows past the budget
// while it is read is refused too.
OwnFileRead read_own_file(const std::string& path, std::int64_t max_bytes);

}  // namespace tandrel
