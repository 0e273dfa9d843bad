#include "search/find_process.h"

#include "search/tied_child.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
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

off_t& FindProcess::max_unread_bytes() {
  static off_t limit = 64 << 20;
  return limit;
}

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
  // `find` writes its listing into an anonymous in-memory file that we read while it grows: a
  // pipe would cost `find` a wake-up of the reader for every 4 KiB and a fifth of its speed.
  listing_fd_ = memfd_create("tandrel-find-listing", MFD_CLOEXEC);
  if (listing_fd_ < 0) {
    error = std::string("一時ファイルを作成できません: ") + std::strerror(errno);
    return false;
  }

  std::vector<std::string> args{program(), find_operand_for(folder)};
  if (!sub_folders) {
    args.emplace_back("-maxdepth");
    args.emplace_back("1");
  }
  for (const char* tail : {"-type", "f", "-print0"}) args.emplace_back(tail);
  const int rc = start_tied_child(args, child_environment(), listing_fd_, fileno(error_file_), pid_);
  if (rc != 0) {
    pid_ = -1;
    error = program() + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

bool FindProcess::child_has_exited() {
  if (pid_ <= 0) return true;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_ || (done < 0 && errno == ECHILD)) {
    pid_ = -1;
    return true;
  }
  return false;
}

void FindProcess::read_paths(const std::function<bool(std::string_view)>& on_path) {
  if (listing_fd_ < 0) return;
  constexpr off_t RELEASE_STEP = 8 << 20;
  std::vector<char> buffer(256 * 1024);
  std::string pending;  // a path cut by the end of a read
  off_t offset = 0;
  off_t released = 0;
  bool exited = false;
  auto idle = std::chrono::milliseconds(1);
  while (true) {
    const ssize_t n = pread(listing_fd_, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      // Nothing new: done once `find` has exited and everything it wrote before was read.
      if (exited) break;
      resume();
      exited = child_has_exited();
      if (!exited) {
        std::this_thread::sleep_for(idle);
        idle = std::min(idle * 2, std::chrono::milliseconds(16));
      }
      continue;
    }
    idle = std::chrono::milliseconds(1);
    offset += n;
    hold_back_when_far_ahead(offset);
    // Give back the memory of what has been read, so a huge listing never sits in memory whole.
    if (offset - released >= 2 * RELEASE_STEP) {
      const off_t upto = (offset - RELEASE_STEP) & ~off_t(4095);
      fallocate(listing_fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, released, upto - released);
      released = upto;
    }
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

void FindProcess::hold_back_when_far_ahead(off_t read_offset) {
  if (pid_ <= 0) return;
  struct stat status;
  if (fstat(listing_fd_, &status) != 0) return;
  const off_t unread = status.st_size - read_offset;
  // A reader slowed by its filters must not let an unread listing pile up in memory: pause
  // `find` while it is far ahead, as a full pipe would.
  if (!paused_ && unread > max_unread_bytes()) {
    paused_ = kill(pid_, SIGSTOP) == 0;
    if (paused_) ++pause_count_;
  } else if (paused_ && unread < max_unread_bytes() / 4) {
    kill(pid_, SIGCONT);
    paused_ = false;
  }
}

void FindProcess::request_stop() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  resume();
}

void FindProcess::resume() {
  if (paused_ && pid_ > 0) kill(pid_, SIGCONT);
  paused_ = false;
}

int FindProcess::finish() {
  if (listing_fd_ >= 0) {
    close(listing_fd_);
    listing_fd_ = -1;
  }
  resume();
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
