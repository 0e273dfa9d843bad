#include "search/find_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tandrel {
namespace {

// The child's environment: ours with LC_ALL=C, so its error lines are the English ones.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, "LC_ALL=", 7) != 0) env.emplace_back(*entry);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

bool wait_with_deadline(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int count_denied_lines(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
  int count = 0;
  std::string line;
  char buffer[4096];
  auto judge = [&] {
    if (line.find("Permission denied") != std::string::npos ||
        line.find("Operation not permitted") != std::string::npos) {
      ++count;
    }
    line.clear();
  };
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        judge();
      } else {
        line.push_back(buffer[i]);
      }
    }
  }
  if (!line.empty()) judge();
  return count;
}

}  // namespace

std::string& FindProcess::program() {
  static std::string name = "find";
  return name;
}

std::string find_operand_for(const std::string& folder) {
  if (!folder.empty() && folder[0] == '-') return "./" + folder;
  return folder;
}

FindProcess::~FindProcess() { finish(); }

bool FindProcess::start(const std::string& folder, bool sub_folders, std::string& error) {
  error_file_ = std::tmpfile();
  if (!error_file_) {
    error = std::string("一時ファイルを作成できません: ") + std::strerror(errno);
    return false;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::string("パイプを作成できません: ") + std::strerror(errno);
    return false;
  }

  std::vector<std::string> args{program(), find_operand_for(folder)};
  if (!sub_folders) {
    args.emplace_back("-maxdepth");
    args.emplace_back("1");
  }
  for (const char* tail : {"-type", "f", "-print0"}) args.emplace_back(tail);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment();
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(error_file_), 2);
  const int rc = posix_spawnp(&pid_, program().c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(pipe_fds[0]);
    error = program() + ": " + std::strerror(rc);
    return false;
  }
  read_fd_ = pipe_fds[0];
  // A larger pipe lets `find` run ahead instead of waking us for every 64 KiB.
  fcntl(read_fd_, F_SETPIPE_SZ, 1 << 20);
  return true;
}

void FindProcess::read_paths(const std::function<bool(std::string_view)>& on_path) {
  if (read_fd_ < 0) return;
  std::vector<char> buffer(256 * 1024);
  std::string pending;  // a path cut by the end of a read
  while (true) {
    const ssize_t n = read(read_fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char* begin = buffer.data();
    const char* end = begin + n;
    while (begin < end) {
      const char* nul = static_cast<const char*>(std::memchr(begin, '\0', size_t(end - begin)));
      if (!nul) {
        pending.append(begin, end);
        break;
      }
      bool keep_going;
      if (pending.empty()) {
        keep_going = on_path(std::string_view(begin, size_t(nul - begin)));
      } else {
        pending.append(begin, nul);
        keep_going = on_path(pending);
        pending.clear();
      }
      if (!keep_going) return;
      begin = nul + 1;
    }
  }
  if (!pending.empty()) on_path(pending);
}

void FindProcess::request_stop() {
  if (pid_ > 0) kill(pid_, SIGTERM);
}

int FindProcess::finish() {
  if (read_fd_ >= 0) {
    close(read_fd_);
    read_fd_ = -1;
  }
  if (pid_ > 0) {
    if (!wait_with_deadline(pid_, std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  int denied = 0;
  if (error_file_) {
    denied = count_denied_lines(error_file_);
    std::fclose(error_file_);
    error_file_ = nullptr;
  }
  return denied;
}

}  // namespace tandrel
