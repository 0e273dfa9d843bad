#include "platform/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char** environ;

namespace tandrel {
namespace {

// Process groups of the children being waited for. An entry leaves the list before its leader
// is reaped, so every listed id still belongs to a running or zombie leader and cannot have been
// reused by an unrelated process.
struct ChildRegistry {
  std::mutex mutex;
  std::vector<pid_t> groups;
  bool ending = false;
};

// Never destroyed: an interrupt may need it while static objects are being torn down.
ChildRegistry& registry() {
  static ChildRegistry* instance = new ChildRegistry;
  return *instance;
}

void forget_group(pid_t group) {
  std::lock_guard lock(registry().mutex);
  auto& groups = registry().groups;
  groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
}

// The executable for `name`, resolved before fork(): the child may only make async-signal-safe
// calls, which a PATH search with its allocations is not.
std::string resolve_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat status;
    if (access(candidate.c_str(), X_OK) == 0 && stat(candidate.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode)) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string variable_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Everything the child needs, made before fork(): afterwards only async-signal-safe calls.
struct ExecPlan {
  int descriptor_limit = 0;
  std::uint64_t memory_limit_bytes = 0;
  long long processor_seconds = 0;
  std::string working_directory;
  std::string program;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

bool prepare(const std::vector<std::string>& args, const std::vector<std::string>& overrides,
             ExecPlan& plan) {
  if (args.empty()) return false;
  plan.program = resolve_program(args[0]);
  if (plan.program.empty()) return false;
  plan.descriptor_limit = int(std::clamp(sysconf(_SC_OPEN_MAX), 256L, 65536L));
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = variable_name(text);
    const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
      return variable_name(o) == name;
    });
    if (!replaced) plan.environment.push_back(text);
  }
  plan.environment.insert(plan.environment.end(), overrides.begin(), overrides.end());
  for (const auto& arg : args) plan.argv.push_back(const_cast<char*>(arg.c_str()));
  plan.argv.push_back(nullptr);
  for (const auto& entry : plan.environment) plan.envp.push_back(const_cast<char*>(entry.c_str()));
  plan.envp.push_back(nullptr);
  return true;
}

[[noreturn]] void fail_in_child(int report_fd) {
  const int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

enum class Tie { ToThisThread, Detached };

// Runs in the forked child, with every signal blocked: async-signal-safe calls only.
[[noreturn]] void exec_in_child(const ExecPlan& plan, int stdout_fd, int stderr_fd, int report_fd,
                                pid_t parent, Tie tie) {
  if (tie == Tie::ToThisThread) {
    setpgid(0, 0);
#ifdef __linux__
    // Killed when the starting thread ends; if the program ended before this line, the child
    // now has another parent and leaves at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
#else
    (void)parent;
#endif
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(signal, &plain, nullptr);
  if (plan.memory_limit_bytes > 0) {
    const rlimit memory{rlim_t(plan.memory_limit_bytes), rlim_t(plan.memory_limit_bytes)};
    if (setrlimit(RLIMIT_AS, &memory) != 0) fail_in_child(report_fd);
  }
  if (plan.processor_seconds > 0) {
    // The hard limit a second later kills a program that handles SIGXCPU.
    const rlimit processor{rlim_t(plan.processor_seconds), rlim_t(plan.processor_seconds + 1)};
    if (setrlimit(RLIMIT_CPU, &processor) != 0) fail_in_child(report_fd);
  }
  if (!plan.working_directory.empty() && chdir(plan.working_directory.c_str()) != 0) {
    fail_in_child(report_fd);
  }
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) fail_in_child(report_fd);
  const int out = stdout_fd >= 0 ? stdout_fd : null_fd;
  const int err = stderr_fd >= 0 ? stderr_fd : null_fd;
  if (dup2(null_fd, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) fail_in_child(report_fd);
  // Nothing else of ours reaches the program: descriptors opened without O_CLOEXEC elsewhere in
  // the process (a stream another thread has open, a pipe) would otherwise live on in it.
#ifdef __linux__
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
#endif
  {
    for (int fd = 3; fd < plan.descriptor_limit; ++fd) {
      if (fd != report_fd) close(fd);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
  fail_in_child(report_fd);
}

// Blocks every signal of the calling thread for its lifetime, so that no handler of ours runs in
// a child between fork() and exec.
class SignalsBlocked final {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// The errno a child wrote before it could exec, or 0 once the pipe closed on a successful exec.
int read_exec_report(int report_fd) {
  int child_error = 0;
  ssize_t n;
  while ((n = read(report_fd, &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  close(report_fd);
  if (n == ssize_t(sizeof child_error)) return child_error ? child_error : ENOENT;
  return 0;
}

// A pipe whose ends no other child inherits.
int close_on_exec_pipe(int ends[2]) {
#ifdef __linux__
  return pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno;
#else
  if (pipe(ends) != 0) return errno;
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return 0;
#endif
}

void wait_for(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0) reap();
}

int ChildProcess::start(const ChildCommand& command) {
  if (pid_ > 0) return EBUSY;
  ExecPlan plan;
  if (!prepare(command.args, command.environment, plan)) return command.args.empty() ? EINVAL : ENOENT;
  plan.memory_limit_bytes = command.memory_limit_bytes;
  plan.processor_seconds = command.processor_time_limit.count();
  plan.working_directory = command.working_directory;
  if (!plan.working_directory.empty() && plan.program.front() != '/') {
    // Found relative to this program's folder, which the child leaves before it starts it.
    char here[4096];
    if (!getcwd(here, sizeof here)) return errno;
    plan.program = std::string(here) + "/" + plan.program;
  }
  int report[2];
  if (const int error = close_on_exec_pipe(report)) return error;
  const pid_t parent = getpid();
  pid_t child = -1;
  int fork_error = 0;
  {
    SignalsBlocked blocked;
    // Held across fork(), so that end_all_children() either sees this child or stops it starting.
    std::lock_guard lock(registry().mutex);
    if (registry().ending) {
      fork_error = ECANCELED;
    } else {
      child = fork();
      if (child == 0) exec_in_child(plan, command.stdout_fd, command.stderr_fd, report[1], parent,
                                    Tie::ToThisThread);
      if (child < 0) {
        fork_error = errno;
      } else {
        // Also here, so the group exists before anyone signals it; fails harmlessly after exec.
        setpgid(child, child);
        registry().groups.push_back(child);
      }
    }
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return fork_error;
  }
  pid_ = child;
  if (const int error = read_exec_report(report[0])) {
    reap();
    return error;
  }
  return 0;
}

bool ChildProcess::has_exited() {
  if (pid_ <= 0) return true;
  siginfo_t info{};
  int rc;
  // WNOWAIT: the leader stays a zombie, holding its group id, until its group is dealt with.
  while ((rc = waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
  }
  if (rc == 0 && info.si_pid == 0) return false;
  if (rc < 0) {
    // Already reaped elsewhere (SIGCHLD ignored): its id may be reused, so signal nothing.
    forget_group(pid_);
    pid_ = -1;
    return true;
  }
  reap();
  return true;
}

bool ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (!has_exited()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return true;
}

void ChildProcess::signal_group(int signal) {
  if (pid_ > 0) kill(-pid_, signal);
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (has_exited()) return;
  signal_group(SIGTERM);
  signal_group(SIGCONT);  // a paused child could not act on SIGTERM
  if (!wait_until(std::chrono::steady_clock::now() + grace)) reap();
}

void ChildProcess::reap() {
  // Whatever is still running in the group goes too: the leader itself when it is being
  // stopped, helpers it left behind when it has ended.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  forget_group(pid_);
  wait_for(pid_);
  pid_ = -1;
}

ChildOutcome run_child(const ChildCommand& command, std::chrono::milliseconds time_limit,
                       std::chrono::milliseconds grace) {
  ChildProcess child;
  if (child.start(command) != 0) return ChildOutcome::NotStarted;
  if (child.wait_until(std::chrono::steady_clock::now() + time_limit)) return ChildOutcome::Finished;
  child.stop(grace);
  return ChildOutcome::TimedOut;
}

int start_detached_child(const std::vector<std::string>& args) {
  ExecPlan plan;
  if (!prepare(args, {}, plan)) return args.empty() ? EINVAL : ENOENT;
  int report[2];
  if (const int error = close_on_exec_pipe(report)) return error;
  pid_t middle;
  int fork_error = 0;
  {
    SignalsBlocked blocked;
    middle = fork();
    fork_error = errno;
    if (middle == 0) {
      // The middle process gives the opener a session of its own and leaves at once, so the
      // opener is adopted by the system and never becomes our zombie.
      setsid();
      const pid_t opener = fork();
      if (opener < 0) fail_in_child(report[1]);
      if (opener > 0) _exit(0);
      exec_in_child(plan, -1, -1, report[1], 0, Tie::Detached);
    }
  }
  close(report[1]);
  if (middle < 0) {
    close(report[0]);
    return fork_error;
  }
  wait_for(middle);
  return read_exec_report(report[0]);
}

std::string option_safe_path(const std::string& path) {
  if (!path.empty() && path.front() == '-') return "./" + path;
  return path;
}

void end_all_children() {
  auto& children = registry();
  std::lock_guard lock(children.mutex);
  children.ending = true;
  for (const pid_t group : children.groups) kill(-group, SIGKILL);
  // Until each leader has really gone, so that none of them writes anything after this returns.
  // Their owners cannot reap them meanwhile: reaping waits for this lock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (const pid_t group : children.groups) {
    while (std::chrono::steady_clock::now() < deadline) {
      siginfo_t info{};
      const int rc = waitid(P_PID, id_t(group), &info, WEXITED | WNOHANG | WNOWAIT);
      if (rc < 0 ? errno != EINTR : info.si_pid != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace tandrel
