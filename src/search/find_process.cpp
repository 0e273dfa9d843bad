#include "search/find_process.h"

#include "core/system_error_text.h"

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

// GNU find names a path in its messages between apostrophes (in the C locale), with C's
// backslash escapes for the apostrophe, the backslash, control characters and every byte
// outside printable ASCII. False when `quoted` is not such a name.
bool unquote_find_name(std::string_view quoted, std::string& name) {
  if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'') return false;
  quoted = quoted.substr(1, quoted.size() - 2);
  name.clear();
  for (size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\'') return false;
    if (c != '\\') {
      name.push_back(c);
      continue;
    }
    if (++i == quoted.size()) return false;
    const char escaped = quoted[i];
    switch (escaped) {
      case 'a': name.push_back('\a'); continue;
      case 'b': name.push_back('\b'); continue;
      case 'f': name.push_back('\f'); continue;
      case 'n': name.push_back('\n'); continue;
      case 'r': name.push_back('\r'); continue;
      case 't': name.push_back('\t'); continue;
      case 'v': name.push_back('\v'); continue;
      case '\\':
      case '\'':
      case '"':
      case '?': name.push_back(escaped); continue;
      default: break;
    }
    if (escaped < '0' || escaped > '7') return false;
    unsigned value = 0;
    size_t digits = 0;
    for (; digits < 3 && i < quoted.size() && quoted[i] >= '0' && quoted[i] <= '7'; ++digits, ++i) {
      value = value * 8 + unsigned(quoted[i] - '0');
    }
    --i;
    if (value > 0xFF) return false;
    name.push_back(char(value));
  }
  return true;
}

bool is_at_or_under(std::string_view path, std::string_view start_point) {
  if (path.substr(0, start_point.size()) != start_point) return false;
  return path.size() == start_point.size() || start_point.back() == '/' ||
         path[start_point.size()] == '/';
}

int count_denied_lines(std::FILE* file, const std::string& program, const std::string& start_point) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
  int count = 0;
  std::string line;
  char buffer[4096];
  auto judge = [&] {
    if (find_reports_denied(line, program, start_point)) ++count;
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

bool find_reports_denied(std::string_view line, std::string_view program, std::string_view start_point) {
  // "find: 'PATH': Permission denied", and nothing else: find also ends other lines with the
  // reason (a folder it cannot return to), and a missing start point may have any name.
  std::string_view rest = line;
  if (rest.substr(0, program.size()) == program && rest.substr(program.size(), 2) == ": ") {
    rest.remove_prefix(program.size() + 2);
  } else if (rest.substr(0, 6) == "find: ") {
    rest.remove_prefix(6);
  } else {
    return false;
  }
  bool denial = false;
  for (const std::string_view reason : {std::string_view(": Permission denied"),
                                        std::string_view(": Operation not permitted")}) {
    if (rest.size() > reason.size() && rest.substr(rest.size() - reason.size()) == reason) {
      rest.remove_suffix(reason.size());
      denial = true;
      break;
    }
  }
  if (!denial) return false;
  std::string path;
  if (!unquote_find_name(rest, path)) {
#ifdef __APPLE__
    // The BSD find there names paths as they are.
    path.assign(rest);
#else
    return false;
#endif
  }
  return is_at_or_under(path, start_point);
}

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
    error = "一時ファイルを作成できません（" + system_error_text(errno) + "）";
    return false;
  }
  // `find` writes its listing into an anonymous in-memory file that we read while it grows: a
  // pipe would cost `find` a wake-up of the reader for every 4 KiB and a fifth of its speed.
  listing_fd_ = memfd_create("tandrel-find-listing", MFD_CLOEXEC);
  if (listing_fd_ < 0) {
    error = "一時ファイルを作成できません（" + system_error_text(errno) + "）";
    return false;
  }

  // find goes back to the folder it started in after each start point, and reports a folder it
  // cannot read or return to with a line that ends like a denial. It starts in "/", which it
  // can always come back to, with the start point made absolute; its paths are given back the
  // form the user typed.
  ChildCommand command;
  shown_start_ = find_operand_for(folder);
  start_point_ = shown_start_;
  if (!start_point_.empty() && start_point_.front() != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) && here[0] == '/') {
      start_point_ = std::string(here) + (here[1] ? "/" : "") + shown_start_;
      command.working_directory = "/";
    }
  } else {
    command.working_directory = "/";
  }
  command.args = {program(), start_point_};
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
    error = program() + " を起動できません（" + system_error_text(rc) + "）";
    return false;
  }
  return true;
}

void FindProcess::read_paths(const PathCallback& on_path) {
  if (listing_fd_ < 0) return;
  // A start point made absolute in start() gets the user's form back on every path.
  std::string shown;
  const PathCallback as_typed = [&](std::string_view path) {
    if (path.substr(0, start_point_.size()) != start_point_) return on_path(path);
    shown.assign(shown_start_).append(path.substr(start_point_.size()));
    return on_path(shown);
  };
  const PathCallback& deliver = start_point_ == shown_start_ ? on_path : as_typed;
  std::vector<char> buffer(256 * 1024);
  std::string pending;
  off_t offset = 0;
  while (const size_t n = next_chunk(offset, buffer)) {
    offset += off_t(n);
    hold_back_when_far_ahead(offset);
    release_read_part(offset);
    if (!split_paths(std::string_view(buffer.data(), n), pending, deliver)) return;
  }
  // The last path may come without its terminator.
  if (!pending.empty()) deliver(pending);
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
    denied = count_denied_lines(error_file_, program(), start_point_);
    std::fclose(error_file_);
    error_file_ = nullptr;
  }
  return denied;
}

}  // namespace tandrel
