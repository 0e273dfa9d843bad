#pragma once
// Reads file status (following symbolic links) for paths that arrive grouped by folder, as
// `find` lists them: keeps the current parent folder open so each lookup resolves one name
// instead of the whole path. Owned by one thread.

#include <string>
#include <string_view>

#include <sys/stat.h>

namespace tandrel {

class StatusReader {
 public:
  StatusReader() = default;
  StatusReader(const StatusReader&) = delete;
  StatusReader& operator=(const StatusReader&) = delete;
  ~StatusReader();

  // Same outcome as stat(2) on `path`; false when the status cannot be read.
  bool read(const std::string& path, struct stat& status);

 private:
  std::string parent_;
  int parent_fd_ = -1;
};

}  // namespace tandrel
