#pragma once
// Opening and reading a file without trusting what stands at its name: the open never blocks (a
// named pipe there would hang the reader for ever), never follows a final symbolic link unless
// asked to, and the open descriptor must be a regular file no larger than the caller's limit
// before a byte is read. A whole read takes exactly what the file holds, never the limit. For
// the files the program keeps in its own folders (journals, caches, settings, trash info) and the
// small files a user hands it. Any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tandrel {

enum class RegularFileStatus {
  Read,
  OpenFailed,  // `error` holds the errno of the open (ENOENT: nothing there; ELOOP: a link refused)
  NotRegular,  // a folder, pipe, socket or device
  TooLarge,    // larger than the limit, by its status or while it was read
  ReadFailed,  // `error` holds the errno of the read
};

enum class FinalLink { Follow, Refuse };

// An open regular file: `fd` is blocking, close-on-exec and owned by the caller (-1 unless
// `status` is Read, which here means "ready to read").
struct RegularFileOpen {
  RegularFileStatus status = RegularFileStatus::OpenFailed;
  int error = 0;
  int fd = -1;
  std::int64_t size = 0;
  bool ok() const { return status == RegularFileStatus::Read; }
};

struct RegularFileRead {
  using Status = RegularFileStatus;
  Status status = Status::OpenFailed;
  int error = 0;
  std::string bytes;  // the file's content when Read
  bool ok() const { return status == Status::Read; }
};

// `path` is taken relative to the open folder `folder_fd` (AT_FDCWD: the current folder, or an
// absolute path).
RegularFileOpen open_regular_file(int folder_fd, const std::string& path, std::size_t max_bytes,
                                  FinalLink final_link = FinalLink::Refuse);
RegularFileRead read_regular_file(int folder_fd, const std::string& path, std::size_t max_bytes,
                                  FinalLink final_link = FinalLink::Refuse);

}  // namespace tandrel
