/*
 * Starts a thumbnailer with posix_spawnp, polls for its end with growing pauses, and kills its
 * whole process group once the time limit passes. Finished means only that the child ended; its
 * exit status is not examined.
 */
#include "thumbs/thumbnailer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tandrel {

ProcessOutcome run_thumbnailer_process(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds time_limit) {
  if (argv.empty()) return ProcessOutcome::NotStarted;
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers; the strings belong to argv, which outlives the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Process group 0 makes the child the leader of a new group whose id is its pid, which
  // kill(-pid) below relies on.
  posix_spawnattr_setpgroup(&attr, 0);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return ProcessOutcome::NotStarted;

  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A waitpid error other than an interruption is also taken as finished, so a child that can no
    // longer be waited for does not keep the loop running until the deadline.
    if (done == pid || (done < 0 && errno != EINTR)) return ProcessOutcome::Finished;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    // The pauses are 2, 4, 8, 16 and 32 ms, then 50 ms from then on.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  // Reaps the killed child, retrying on EINTR, so that no zombie process is left behind.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return ProcessOutcome::TimedOut;
}

}  // namespace tandrel
