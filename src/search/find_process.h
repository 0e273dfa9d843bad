#pragma once
// One `find` child listing the regular files under a folder, NUL-separated, read while it runs.
// Owned by one thread (the engine's); the child and its error file are gone after finish().

#include "platform/child_process.h"
#include "search/path_source.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tandrel {

class FindProcess final : public PathSource {
 public:
  FindProcess() = default;
  FindProcess(const FindProcess&) = delete;
  FindProcess& operator=(const FindProcess&) = delete;
  ~FindProcess() override;

  // Starts `find FOLDER [-maxdepth 1] -type f -print0` without a shell, under LC_ALL=C, in "/"
  // with FOLDER made absolute, its error output going to an anonymous temporary file. On
  // failure returns false and sets `error`.
  bool start(const std::string& folder, bool sub_folders, std::string& error) override;

  // Calls `on_path` for each listed path in order until the listing ends or `on_path` returns
  // false. Throws whatever `on_path` throws.
  void read_paths(const PathCallback& on_path) override;

  // Asks the child to terminate (SIGTERM).
  void request_stop() override;

  // Gives the child up to five seconds to end after SIGTERM, then kills it; counts the lines of
  // the error file that report a path of the walk as denied, and removes the file. Safe to call
  // more than once.
  int finish() override;

  // The program run as `find`; tests point it elsewhere.
  static std::string& program();

  // How far the listing may run ahead of the reader before `find` is paused (64 MiB).
  static off_t& max_unread_bytes();

  // Times `find` was paused for running ahead; for tests.
  int pause_count() const { return pause_count_; }

 private:
  // The next bytes of the listing from `offset` into `buffer`, waiting while `find` still runs;
  // 0 once the listing is complete (or cannot be read).
  size_t next_chunk(off_t offset, std::vector<char>& buffer);
  // Gives back the memory of the listing that lies well behind `read_offset`.
  void release_read_part(off_t read_offset);
  void hold_back_when_far_ahead(off_t read_offset);
  void resume();

  ChildProcess child_;
  bool exited_ = false;
  int listing_fd_ = -1;
  off_t released_ = 0;
  bool paused_ = false;
  int pause_count_ = 0;
  std::FILE* error_file_ = nullptr;
  std::string shown_start_;  // the start point as find would name it from this program's folder
  std::string start_point_;  // the start point find was given
};

// `find` must not take a folder for an option or an expression.
std::string find_operand_for(const std::string& folder);

// True when `line` of find's error output (under LC_ALL=C) reports that a path at or under
// `start_point` could not be entered or read for lack of permission. `program` is the name find
// was started as.
bool find_reports_denied(std::string_view line, std::string_view program, std::string_view start_point);

}  // namespace tandrel
