#pragma once
// The duplicate check: which of the given files hold exactly the same bytes.
//
// Files are taken by lstat (links are never followed; only regular files count), grouped by
// size, then by a fast hash of their first and last KiB, and only then read whole for a SHA-256,
// which alone decides. Hard links of one inode are read once and stay together in their group.
// A file that cannot be read, or changes while it is read, leaves its group with a reason.
// Runs on the caller's thread (a worker in the window), with a small pool of readers that it
// joins before returning; touches no widget.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicates/file_group.h"

namespace tandrel {

class HashCache;

struct DuplicateCheckOptions {
  bool include_empty = false;                 // group empty files as well
  const std::atomic<bool>* stop = nullptr;    // polled between files and between chunks
  // A Japanese progress line about every 0.5 s, on the caller's thread.
  std::function<void(const std::string& utf8_line)> progress;
  // Loaded by run() once the list is down to its candidates, unless the caller loaded it
  // before; saved by run().
  HashCache* cache = nullptr;
  unsigned readers = 0;                       // 0: from the processor count, bounded
};

struct SkippedFile {
  std::string path;    // bytes
  std::string reason;  // Japanese
};

struct DuplicateReport {
  std::vector<FileGroup> groups;  // largest wasted space first
  std::vector<SkippedFile> skipped;
  std::vector<std::string> notices;  // Japanese lines about the check itself (the cache)
  std::uint64_t files_listed = 0;  // regular files taken
  std::uint64_t files_opened = 0;  // reads of file contents (a cache hit opens nothing)
  std::uint64_t bytes_read = 0;
  bool stopped = false;
};

class DuplicateFinder {
 public:
  explicit DuplicateFinder(DuplicateCheckOptions options);
  ~DuplicateFinder();
  DuplicateFinder(const DuplicateFinder&) = delete;
  DuplicateFinder& operator=(const DuplicateFinder&) = delete;

  // Takes one path (bytes); anything but a regular file is left out quietly, a path that
  // cannot be looked at is reported.
  void add(std::string_view path);
  // Once: the taken paths are let go as the check goes.
  DuplicateReport run();

 private:
  struct Listed;
  void close_folder();

  DuplicateCheckOptions options_;
  std::string folder_path_;  // the folder of the path added last, open as folder_fd_
  int folder_fd_ = -1;
  // Every taken path, back to back in blocks that never move, and what lstat said of it: held
  // in pieces so that a long list grows without copying itself (the copy would be the check's
  // peak of memory).
  std::vector<std::string> path_blocks_;
  std::deque<Listed> listed_;
  std::vector<SkippedFile> skipped_;
};

// Convenience for a ready list.
DuplicateReport find_duplicates(const std::vector<std::string>& paths,
                                const DuplicateCheckOptions& options);

// "除外: PATH (REASON)" for the terminal.
std::string skipped_file_line(const SkippedFile& skipped);

}  // namespace tandrel
