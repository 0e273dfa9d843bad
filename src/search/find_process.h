#pragma once
// One `find` child listing the regular files under a folder, NUL-separated, read while it runs.
// Owned by one thread (the engine's); the child and its error file are gone after finish().

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tandrel {

class FindProcess {
 public:
  FindProcess() = default;
  FindProcess(const FindProcess&) = delete;
  FindProcess& operator=(const FindProcess&) = delete;
  ~FindProcess();

  // Starts `find FOLDER [-maxdepth 1] -type f -print0` without a shell, under LC_ALL=C, its
  // error output going to an anonymous temporary file. On failure returns false and sets `error`.
  bool start(const std::string& folder, bool sub_folders, std::string& error);

  // Calls `on_path` for each listed path in order until the listing ends or `on_path` returns
  // false. Throws whatever `on_path` throws.
  void read_paths(const std::function<bool(std::string_view path)>& on_path);

  // Asks the child to terminate (SIGTERM).
  void request_stop();

  // Waits up to five seconds for the child, then kills it; counts the lines of the error file
  // that report a denied access, and removes the file. Safe to call more than once.
  int finish();

  // The program run as `find`; tests point it elsewhere.
  static std::string& program();

  // How far the listing may run ahead of the reader before `find` is paused (64 MiB).
  static off_t& max_unread_bytes();

  // Times `find` was paused for running ahead; for tests.
  int pause_count() const { return pause_count_; }

 private:
  // Reaps the child when it has ended; true once it is gone.
  bool child_has_exited();

  void hold_back_when_far_ahead(off_t read_offset);
  void resume();

  pid_t pid_ = -1;
  int listing_fd_ = -1;
  bool paused_ = false;
  int pause_count_ = 0;
  std::FILE* error_file_ = nullptr;
};

// `find` must not take a folder for an option or an expression.
std::string find_operand_for(const std::string& folder);

}  // namespace tandrel
