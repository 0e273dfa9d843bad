#pragma once
// Reading a small file whole without trusting what stands at its name: the open never blocks (a
// named pipe there would hang the reader for ever), never follows a final symbolic link unless
// asked to, and the open descriptor must be a regular file no larger than the caller's limit
// before a byte is read. Then exactly what the file holds is read, never the limit. For the
// files the program reads from its own folders and the small files a user hands it. Any thread.

#include <cstddef>
#include <string>

namespace tandrel {

struct RegularFileRead {
  enum class Status {
    Read,
    OpenFailed,  // `error` holds the errno of the open (ELOOP for a link not followed)
    NotRegular,  // a folder, pipe, socket or device
    TooLarge,    // larger than the limit, by its status or while it was read
    ReadFailed,  // `error` holds the errno of the read
  };
  Status status = Status::OpenFailed;
  int error = 0;
  std::string bytes;  // the file's content when Read
  bool ok() const { return status == Status::Read; }
};

enum class FinalLink { Follow, Refuse };

// `path` is taken relative to the open folder `folder_fd` (AT_FDCWD: the current folder, or an
// absolute path).
RegularFileRead read_regular_file(int folder_fd, const std::string& path, std::size_t max_bytes,
                                  FinalLink final_link = FinalLink::Refuse);

}  // namespace tandrel
