#include "search/find_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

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

// Hands each complete NUL-terminated path of `chunk` to `on_path`; a path cut by the end of the
// chunk waits in `pending` for the rest. False when `on_path` asked to stop.
bool split_paths(std::string_view chunk, std::string& pending, const PathCallback& on_path) {
  while (!chunk.empty()) {
    const size_t nul = chunk.find('\0');
    if (nul == std::string_view::npos) {
      pending.append(chunk);
      return true;
    }
    bool keep_going;
    if (pending.empty()) {
      keep_going = on_path(chunk.substr(0, nul));
    } else {
      pending.append(chunk.substr(0, nul));
      keep_going = on_path(pending);
      pending.clear();
    }
    if (!keep_going) return false;
    chunk.remove_prefix(nul + 1);
  }
  return true;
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
  // find reads these words as the start of its expression, wherever they stand.
  if (folder == "!" || folder == "(" || folder == ")" || folder == ",") return "./" + folder;
  return option_safe_path(folder);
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

  ChildCommand command;
  command.args = {program(), find_operand_for(folder)};
  if (!sub_folders) {
    command.args.emplace_back("-maxdepth");
    command.args.emplace_back("1");
  }
  for (const char* tail : {"-type", "f", "-print0"}) command.args.emplace_back(tail);
  // The English error lines are the ones the denied count recognises.
  command.environment = {"LC_ALL=C"};
  command.stdout_fd = listing_fd_;
  command.stderr_fd = fileno(error_file_);
  if (const int rc = child_.start(command); rc != 0) {
    error = program() + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

void FindProcess::read_paths(const PathCallback& on_path) {
  if (listing_fd_ < 0) return;
  std::vector<char> buffer(256 * 1024);
  std::string pending;
  off_t offset = 0;
  while (const size_t n = next_chunk(offset, buffer)) {
    offset += off_t(n);
    hold_back_when_far_ahead(offset);
    release_read_part(offset);
    if (!split_paths(std::string_view(buffer.data(), n), pending, on_path)) return;
  }
  // The last path may come without its terminator.
  if (!pending.empty()) on_path(pending);
}

size_t FindProcess::next_chunk(off_t offset, std::vector<char>& buffer) {
  auto idle = std::chrono::milliseconds(1);
  while (true) {
    const ssize_t n = pread(listing_fd_, buffer.data(), buffer.size(), offset);
    if (n > 0) return size_t(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    // Nothing new: complete once `find` has exited and everything it wrote before was read.
    if (exited_) return 0;
    resume();
    exited_ = child_.has_exited();
    if (!exited_) {
      std::this_thread::sleep_for(idle);
      idle = std::min(idle * 2, std::chrono::milliseconds(16));
    }
  }
}

void FindProcess::release_read_part(off_t read_offset) {
  // A huge listing must never sit in memory whole.
  constexpr off_t RELEASE_STEP = 8 << 20;
  if (read_offset - released_ < 2 * RELEASE_STEP) return;
  const off_t upto = (read_offset - RELEASE_STEP) & ~off_t(4095);
  fallocate(listing_fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, released_, upto - released_);
  released_ = upto;
}

void FindProcess::hold_back_when_far_ahead(off_t read_offset) {
  if (exited_ || !child_.started()) return;
  struct stat status;
  if (fstat(listing_fd_, &status) != 0) return;
  const off_t unread = status.st_size - read_offset;
  // A reader slowed by its filters must not let an unread listing pile up in memory: pause
  // `find` while it is far ahead, as a full pipe would.
  if (!paused_ && unread > max_unread_bytes()) {
    child_.signal_group(SIGSTOP);
    paused_ = true;
    ++pause_count_;
  } else if (paused_ && unread < max_unread_bytes() / 4) {
    resume();
  }
}

void FindProcess::request_stop() {
  child_.signal_group(SIGTERM);
  resume();
}

void FindProcess::resume() {
  if (paused_) child_.signal_group(SIGCONT);
  paused_ = false;
}

int FindProcess::finish() {
  if (listing_fd_ >= 0) {
    close(listing_fd_);
    listing_fd_ = -1;
  }
  resume();
  child_.stop(std::chrono::seconds(5));
  int denied = 0;
  if (error_file_) {
    denied = count_denied_lines(error_file_);
    std::fclose(error_file_);
    error_file_ = nullptr;
  }
  return denied;
}

}  // namespace tandrel
