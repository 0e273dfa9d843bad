#pragma once
// The one rule for special files: a FIFO, socket or device among the hits is never opened or
// read, since a reader would block on it or never reach its end (and opening some devices has
// effects of its own). Every reader of user files that holds a path goes through here.

#include <string>

#include <sys/stat.h>

namespace tandrel {

// RAII file descriptor; -1 when empty.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True for a path that exists and is neither a regular file nor a folder (after following
// symbolic links). For readers that open paths themselves.
bool is_special_file(const std::string& path);

// An open descriptor and its status, or an empty descriptor when the path cannot be opened or is
// not a regular file. A special file is not even opened.
FileDescriptor open_regular_file(const std::string& path, struct stat* status = nullptr);

}  // namespace tandrel
