#pragma once
// Opens a path for reading only when it is a regular file: a FIFO or a device handed in by a
// list would block or never end.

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

// An open descriptor and its status, or an empty descriptor when the path cannot be opened or is
// not a regular file. Never blocks on a FIFO.
FileDescriptor open_regular_file(const std::string& path, struct stat* status = nullptr);

}  // namespace tandrel
