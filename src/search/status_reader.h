#pragma once
// Reads file status (following symbolic links) for paths that arrive grouped by folder, as
// `find` lists them: keeps the current folder and the folders above it open, so that each
// lookup resolves one name, and moving on to the next folder opens only the names in which its
// path differs from the last one. Owned by one thread.

#include <string>
#include <string_view>
#include <vector>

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
  bool open_folder(std::string_view folder);
  void close_all();

  // The folder last opened and, for each folder on the way to it, the length of its path in
  // `folder_` (0 for "/") and its descriptor, outermost first.
  struct Open {
    size_t end;
    int fd;
  };
  std::string folder_;
  std::vector<Open> chain_;
};

}  // namespace tandrel
