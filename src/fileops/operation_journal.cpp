#include "fileops/operation_journal.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "fileops/fs_reason.h"

namespace tandrel {
namespace {

constexpr std::string_view HEADER = "TANDREL-JOURNAL";
constexpr std::string_view SUFFIX = ".journal";
constexpr std::int64_t SECONDS_PER_DAY = 24 * 60 * 60;

// The flush that makes appended records survive a power loss.
int flush_data(int fd) {
#ifdef __APPLE__
  return ::fsync(fd);
#else
  return ::fdatasync(fd);
#endif
}

const char* kind_word(JournalKind kind) {
  switch (kind) {
    case JournalKind::Copy: return "copy";
    case JournalKind::Move: return "move";
    case JournalKind::Rename: return "rename";
    case JournalKind::ReplaceRename: return "replace-rename";
    case JournalKind::NumberedRename: return "numbered-rename";
    case JournalKind::Trash: return "trash";
  }
  return "copy";
}

std::optional<JournalKind> kind_from_word(std::string_view word) {
  for (const JournalKind kind : {JournalKind::Copy, JournalKind::Move, JournalKind::Rename,
                                 JournalKind::ReplaceRename, JournalKind::NumberedRename,
                                 JournalKind::Trash}) {
    if (word == kind_word(kind)) return kind;
  }
  return std::nullopt;
}

const char* action_word(StepAction action) {
  switch (action) {
    case StepAction::Copy: return "copy";
    case StepAction::Move: return "move";
    case StepAction::Rename: return "rename";
    case StepAction::Trash: return "trash";
  }
  return "copy";
}

std::optional<StepAction> action_from_word(std::string_view word) {
  for (const StepAction action :
       {StepAction::Copy, StepAction::Move, StepAction::Rename, StepAction::Trash}) {
    if (word == action_word(action)) return action;
  }
  return std::nullopt;
}

// "-" stands for the empty path, which base64 would give as no field at all.
std::string encode_path(const std::string& path) {
  if (path.empty()) return "-";
  return QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size()))
      .toBase64()
      .toStdString();
}

std::optional<std::string> decode_path(std::string_view field) {
  if (field == "-") return std::string();
  const QByteArray encoded(field.data(), static_cast<qsizetype>(field.size()));
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded.toStdString();
}

std::string identity_fields(const std::optional<FileIdentity>& identity) {
  if (!identity) return "-";
  return std::to_string(identity->device) + " " + std::to_string(identity->inode) + " " +
         std::to_string(identity->size) + " " + std::to_string(identity->mtime_seconds) + " " +
         std::to_string(identity->mtime_nanoseconds);
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t space = line.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    fields.push_back(line.substr(at, end - at));
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  return fields;
}

template <typename Number>
std::optional<Number> number_from(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// Reads an identity from fields[at..at+4], or "-" at fields[at]; advances `at`.
bool read_identity(const std::vector<std::string_view>& fields, std::size_t& at,
                   std::optional<FileIdentity>& identity) {
  if (at < fields.size() && fields[at] == "-") {
    identity.reset();
    ++at;
    return true;
  }
  if (at + 5 > fields.size()) return false;
  const auto device = number_from<std::uint64_t>(fields[at]);
  const auto inode = number_from<std::uint64_t>(fields[at + 1]);
  const auto size = number_from<std::int64_t>(fields[at + 2]);
  const auto seconds = number_from<std::int64_t>(fields[at + 3]);
  const auto nanoseconds = number_from<std::int64_t>(fields[at + 4]);
  if (!device || !inode || !size || !seconds || !nanoseconds) return false;
  identity = FileIdentity{*device, *inode, *size, *seconds, *nanoseconds};
  at += 5;
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool make_folder_tree(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_folder_tree(path.substr(0, slash))) {
    return false;
  }
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "YYYYMMDD-HHMMSS-uuuuuu" in UTC, so that ids sort by time whatever the local zone.
std::string new_batch_id(const timeval& now, long bump) {
  std::tm utc {};
  const std::time_t seconds = now.tv_sec;
  ::gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06ld", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                (static_cast<long>(now.tv_usec) + bump) % 1000000);
  return text;
}

std::string journal_file(const std::string& folder, const std::string& id) {
  return folder + "/" + id + std::string(SUFFIX);
}

std::optional<JournalBatch> parse_batch(const std::string& id, const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  JournalBatch batch;
  batch.id = id;
  batch.file = file;
  std::size_t at = 0;
  bool header = false;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a torn last line
    const std::vector<std::string_view> fields =
        split_fields(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (!header) {
      if (fields.size() != 5 || fields[0] != HEADER || fields[1] != "1") return std::nullopt;
      const auto kind = kind_from_word(fields[2]);
      const auto time = number_from<std::int64_t>(fields[3]);
      const auto pid = number_from<std::int64_t>(fields[4]);
      if (!kind || !time || !pid) return std::nullopt;
      batch.kind = *kind;
      batch.time = *time;
      batch.pid = *pid;
      header = true;
      continue;
    }
    if (fields.empty()) continue;
    const std::string_view tag = fields[0];
    if (tag == "E" && fields.size() == 1) {
      batch.ended = true;
    } else if (tag == "R" && fields.size() == 1) {
      batch.reviewed = true;
    } else if (tag == "S" && fields.size() >= 6) {
      const auto number = number_from<std::size_t>(fields[1]);
      const auto action = action_from_word(fields[2]);
      const auto from = decode_path(fields[3]);
      const auto to = decode_path(fields[4]);
      std::size_t next = 5;
      std::optional<FileIdentity> source;
      if (!number || !action || !from || !to || !read_identity(fields, next, source)) continue;
      if (*number != batch.steps.size() + 1) continue;
      JournalStep step;
      step.number = *number;
      step.action = *action;
      step.from = *from;
      step.to = *to;
      step.source = source;
      batch.steps.push_back(std::move(step));
    } else if (tag == "D" && fields.size() >= 3) {
      const auto number = number_from<std::size_t>(fields[1]);
      if (!number || *number == 0 || *number > batch.steps.size()) continue;
      std::size_t next = 2;
      std::optional<FileIdentity> result;
      if (!read_identity(fields, next, result) || !result) continue;
      JournalStep& step = batch.steps[*number - 1];
      if (step.action == StepAction::Trash) {
        if (next + 2 != fields.size()) continue;
        const auto place = decode_path(fields[next]);
        const auto info = decode_path(fields[next + 1]);
        if (!place || !info) continue;
        step.to = *place;
        step.trash_info = *info;
      }
      step.done = true;
      step.result = *result;
    } else if (tag == "X" && fields.size() == 2) {
      const auto number = number_from<std::size_t>(fields[1]);
      if (number && *number >= 1 && *number <= batch.steps.size()) {
        batch.steps[*number - 1].abandoned = true;
      }
    } else if (tag == "U" && fields.size() == 2) {
      const auto number = number_from<std::size_t>(fields[1]);
      if (number && *number >= 1 && *number <= batch.steps.size()) {
        batch.steps[*number - 1].undone = true;
      }
    }
  }
  if (!header) return std::nullopt;
  return batch;
}

bool is_batch_file(const std::string& name, std::string& id) {
  if (name.size() <= SUFFIX.size() || name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) != 0) {
    return false;
  }
  id = name.substr(0, name.size() - SUFFIX.size());
  return id.find('/') == std::string::npos && id[0] != '.';
}

std::vector<std::string> batch_ids(const std::string& folder) {
  std::vector<std::string> ids;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return ids;
  while (const dirent* entry = ::readdir(dir)) {
    std::string id;
    if (is_batch_file(entry->d_name, id)) ids.push_back(std::move(id));
  }
  ::closedir(dir);
  std::sort(ids.begin(), ids.end(), std::greater<>());
  return ids;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
#ifdef __APPLE__
  const timespec mtime = st.st_mtimespec;
#else
  const timespec mtime = st.st_mtim;
#endif
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(mtime.tv_sec),
                      static_cast<std::int64_t>(mtime.tv_nsec)};
}

std::size_t JournalBatch::done_steps() const {
  return static_cast<std::size_t>(
      std::count_if(steps.begin(), steps.end(), [](const JournalStep& step) { return step.done; }));
}

std::vector<const JournalStep*> JournalBatch::unfinished_steps() const {
  std::vector<const JournalStep*> unfinished;
  for (const JournalStep& step : steps) {
    if (!step.done && !step.abandoned) unfinished.push_back(&step);
  }
  return unfinished;
}

std::size_t JournalBatch::undoable_steps() const {
  return static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), [](const JournalStep& step) {
    return step.done && !step.undone;
  }));
}

std::string journal_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/tandrel/journal";
  const char* home = std::getenv("HOME");
  std::string base = home && home[0] == '/' ? home : "";
  if (base.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) base = entry->pw_dir;
  }
  return base.empty() ? std::string() : base + "/.local/state/tandrel/journal";
}

QString journal_kind_text(JournalKind kind) {
  switch (kind) {
    case JournalKind::Copy: return QStringLiteral("コピー");
    case JournalKind::Move: return QStringLiteral("移動");
    case JournalKind::Rename: return QStringLiteral("リネーム");
    case JournalKind::ReplaceRename: return QStringLiteral("置換リネーム");
    case JournalKind::NumberedRename: return QStringLiteral("連番リネーム");
    case JournalKind::Trash: return QStringLiteral("ゴミ箱");
  }
  return {};
}

QString journal_state_text(const JournalBatch& batch) {
  const std::size_t done = batch.done_steps();
  const std::size_t left = batch.undoable_steps();
  if (done > 0 && left == 0) return QStringLiteral("元に戻し済み");
  if (left < done) return QStringLiteral("一部元に戻し済み");
  if (!batch.ended) return QStringLiteral("中断");
  return QStringLiteral("完了");
}

BatchJournal::BatchJournal(JournalKind kind, Unavailable unavailable)
    : unavailable_(std::move(unavailable)) {
  const std::string folder = journal_folder();
  if (folder.empty()) {
    if (unavailable_) unavailable_(QStringLiteral("記録用のフォルダが見つかりません"));
    return;
  }
  if (!make_folder_tree(folder)) {
    give_up(errno);
    return;
  }
  timeval now {};
  ::gettimeofday(&now, nullptr);
  prune_journal(now.tv_sec);
  for (long bump = 0; bump < 1000; ++bump) {
    id_ = new_batch_id(now, bump);
    file_ = journal_file(folder, id_);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    file_.clear();
    give_up(errno);
    return;
  }
  ::flock(fd_, LOCK_EX);
  append(std::string(HEADER) + " 1 " + kind_word(kind) + " " + std::to_string(now.tv_sec) + " " +
             std::to_string(::getpid()) + "\n",
         true);
  if (usable()) sync_folder(folder);
}

BatchJournal::~BatchJournal() { finish(); }

void BatchJournal::give_up(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!file_.empty()) ::unlink(file_.c_str());
  file_.clear();
  if (unavailable_) unavailable_(fs_reason(error));
  unavailable_ = {};
}

void BatchJournal::append(const std::string& line, bool flush) {
  if (fd_ < 0) return;
  if (!write_all(fd_, line)) {
    give_up(errno == 0 ? EIO : errno);
    return;
  }
  if (flush && flush_data(fd_) != 0) give_up(errno);
}

std::size_t BatchJournal::begin_step(StepAction action, const std::string& from,
                                     const std::string& to) {
  const std::size_t number = plan_step(action, from, to);
  flush_plan();
  return number;
}

std::size_t BatchJournal::plan_step(StepAction action, const std::string& from,
                                    const std::string& to) {
  const std::size_t number = ++steps_;
  planned_ += "S " + std::to_string(number) + " " + action_word(action) + " " + encode_path(from) +
              " " + encode_path(to) + " " + identity_fields(identity_of(from)) + "\n";
  return number;
}

void BatchJournal::flush_plan() {
  if (planned_.empty()) return;
  // Written ahead of the steps and on the disk before them: after a crash the journal knows
  // every step that may have happened.
  append(planned_, true);
  planned_.clear();
}

void BatchJournal::step_done(std::size_t number, const std::string& result) {
  if (fd_ < 0) return;
  const std::optional<FileIdentity> identity = identity_of(result);
  if (!identity) return;  // gone already: nothing an undo could check
  append("D " + std::to_string(number) + " " + identity_fields(identity) + "\n", false);
  ++done_;
}

void BatchJournal::step_abandoned(std::size_t number) {
  if (number != 0) append("X " + std::to_string(number) + "\n", false);
}

void BatchJournal::trash_done(std::size_t number, const std::string& place, const std::string& info) {
  if (fd_ < 0) return;
  const std::optional<FileIdentity> identity = identity_of(place);
  if (!identity) return;
  append("D " + std::to_string(number) + " " + identity_fields(identity) + " " + encode_path(place) +
             " " + encode_path(info) + "\n",
         false);
  ++done_;
}

std::optional<std::string> BatchJournal::finish() {
  if (fd_ < 0) return std::nullopt;
  if (done_ == 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(file_.c_str());
    return std::nullopt;
  }
  append("E\n", true);
  if (fd_ < 0) return std::nullopt;
  ::close(fd_);
  fd_ = -1;
  return id_;
}

void prune_journal(std::int64_t now_seconds) {
  const std::string folder = journal_folder();
  const std::vector<std::string> ids = batch_ids(folder);
  for (std::size_t i = KEEP_BATCHES; i < ids.size(); ++i) {
    const std::string file = journal_file(folder, ids[i]);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) continue;
    if (now_seconds - st.st_mtime <= KEEP_DAYS * SECONDS_PER_DAY) continue;
    // A batch still running elsewhere keeps its journal.
    JournalLock lock(file);
    if (lock.held()) ::unlink(file.c_str());
  }
}

std::vector<JournalBatch> list_batches() {
  const std::string folder = journal_folder();
  std::vector<JournalBatch> batches;
  for (const std::string& id : batch_ids(folder)) {
    if (std::optional<JournalBatch> batch = parse_batch(id, journal_file(folder, id))) {
      batches.push_back(std::move(*batch));
    }
  }
  return batches;
}

std::optional<JournalBatch> read_batch(const std::string& id) {
  std::string checked;
  if (id.empty() || !is_batch_file(id + std::string(SUFFIX), checked)) return std::nullopt;
  const std::string folder = journal_folder();
  if (folder.empty()) return std::nullopt;
  return parse_batch(id, journal_file(folder, id));
}

JournalLock::JournalLock(const std::string& file) {
  fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

JournalLock::~JournalLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool JournalLock::append(const std::string& lines) {
  if (fd_ < 0) return false;
  return write_all(fd_, lines) && flush_data(fd_) == 0;
}

std::vector<JournalBatch> interrupted_batches() {
  std::vector<JournalBatch> found;
  for (JournalBatch& batch : list_batches()) {
    if (batch.ended || batch.reviewed) continue;
    JournalLock lock(batch.file);
    if (lock.held()) found.push_back(std::move(batch));
  }
  return found;
}

std::string undone_record(std::size_t number) { return "U " + std::to_string(number) + "\n"; }
std::string reviewed_record() { return "R\n"; }

}  // namespace tandrel
