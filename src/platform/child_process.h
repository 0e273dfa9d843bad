#pragma once
// The program's one way to start a child process (`find`, thumbnailers, the desktop opener).
//
// Every child is started without a shell (argument vector, execve), with standard input on
// /dev/null, in its own process group so that whatever it starts in turn can be signalled with
// it. A child that the program waits for is tied to the thread that started it: the kernel kills
// it when that thread or the whole program ends, also when the end came before the child could
// arrange this. It is always reaped, and a time limit ends it with SIGTERM, a grace period, then
// SIGKILL. end_all_children() ends every such child at once at shut-down or on an interrupt.
//
// A ChildProcess is owned and used by one thread; the free functions may be called from any.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tandrel {

struct ChildCommand {
  // args[0] is looked up on PATH unless it holds a '/'.
  std::vector<std::string> args;
  // "NAME=value" entries that replace or add to the program's environment for this child.
  std::vector<std::string> environment;
  // Descriptors for the child's standard output and error; -1 means /dev/null.
  int stdout_fd = -1;
  int stderr_fd = -1;
  // Limits set in the child before it starts the program (0: none). Memory is its address
  // space: an allocation beyond it fails. Processor time ends it with SIGXCPU, then SIGKILL a
  // second later.
  std::uint64_t memory_limit_bytes = 0;
  std::chrono::seconds processor_time_limit{0};
  // The folder the program starts in; empty: the one this program is in. A program that must
  // come back to its starting folder (find) is started in one it can always return to.
  std::string working_directory;
};

// How long a child gets to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds CHILD_TERMINATION_GRACE{2000};

class ChildProcess final {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed with its group and reaped.
  ~ChildProcess();

  // Returns 0, or the errno of the failure (ENOENT for a program that cannot be found or run,
  // ECANCELED once end_all_children() has run).
  int start(const ChildCommand& command);

  bool started() const { return pid_ > 0; }

  // True once the child has ended; it is reaped then, and whatever it left running in its
  // group is killed.
  bool has_exited();

  // Waits until the child ends or `deadline` passes; true when it has ended.
  bool wait_until(std::chrono::steady_clock::time_point deadline);

  // Sends `signal` to the child's process group (SIGTERM, SIGSTOP, SIGCONT).
  void signal_group(int signal);

  // SIGTERM, up to `grace` for the group to end, then SIGKILL; the child is reaped.
  void stop(std::chrono::milliseconds grace = CHILD_TERMINATION_GRACE);

 private:
  void reap();

  pid_t pid_ = -1;
};

enum class ChildOutcome { Finished, TimedOut, NotStarted };

// Runs `command` to its end, stopping it (SIGTERM, grace, SIGKILL) when it runs past `time_limit`.
ChildOutcome run_child(const ChildCommand& command, std::chrono::milliseconds time_limit,
                       std::chrono::milliseconds grace = CHILD_TERMINATION_GRACE);

// Starts an opener that must outlive the program (the application it opens stays open): in its
// own session, not tied to the program and not waited for, all standard streams on /dev/null.
// The short-lived middle process is reaped before this returns. Returns 0 or the errno.
int start_detached_child(const std::vector<std::string>& args);

// `path` as an operand that no program takes for an option: a relative path beginning with "-"
// gets "./" in front.
std::string option_safe_path(const std::string& path);

// Kills every child that the program is waiting for, with its group, and refuses new ones from
// then on. For the moment before the process ends; any thread.
void end_all_children();

}  // namespace tandrel
