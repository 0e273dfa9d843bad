/*
 * Writes and reads the per-batch journals. A BatchJournal creates a new file under an id built
 * from the current UTC time and holds an flock on it for the whole batch. It writes a flushed
 * header, then step plans flushed before their steps run, then D or X records, and finally a
 * flushed E; when no step was done it removes the file instead. parse_batch reads a journal in 64
 * KiB chunks, checks the header line, and turns each later line into state on a JournalBatch
 * through apply_record. JournalLock takes the same flock without waiting, so undo, review and
 * pruning leave a batch that is still being written alone.
 */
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
#include "fileops/journal_proof.h"
#include "platform/regular_file_read.h"

namespace tandrel {
namespace {

// The first of exactly five fields that parse_batch requires on a journal's first complete line.
constexpr std::string_view HEADER = "TANDREL-JOURNAL";
constexpr std::string_view SUFFIX = ".journal";
// Used with KEEP_DAYS in prune_journal: 30 days is 2,592,000 seconds.
constexpr std::int64_t SECONDS_PER_DAY = 24 * 60 * 60;

// The flush that makes appended records survive a power loss.
int flush_data(int fd) {
#ifdef __APPLE__
  return ::fsync(fd);
#else
  // fdatasync flushes the data together with the metadata needed to read it back, such as the
  // grown file size, which is all that appended records need.
  return ::fdatasync(fd);
#endif
}

// The KIND word of the header line; the return after the switch is reached only for a value
// outside the enum.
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

// Compares the word against kind_word of each of the six kinds, so writing and reading share one
// table; an unknown word gives no value and the header is refused.
std::optional<JournalKind> kind_from_word(std::string_view word) {
  for (const JournalKind kind : {JournalKind::Copy, JournalKind::Move, JournalKind::Rename,
                                 JournalKind::ReplaceRename, JournalKind::NumberedRename,
                                 JournalKind::Trash}) {
    if (word == kind_word(kind)) return kind;
  }
  return std::nullopt;
}

// The ACTION word of an S record; the four actions share their spelling with the kinds of the same
// name.
const char* action_word(StepAction action) {
  switch (action) {
    case StepAction::Copy: return "copy";
    case StepAction::Move: return "move";
    case StepAction::Rename: return "rename";
    case StepAction::Trash: return "trash";
  }
  return "copy";
}

// An unknown word gives no value, which makes the whole S line an unreadable record.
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
  // Padded base64, so the field length is a multiple of four: "/a" (two bytes) becomes "L2E=".
  return QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size()))
      .toBase64()
      .toStdString();
}

// Only what encode_path writes: "-", or the padded base64 of an absolute path without a NUL
// byte (which the system calls would cut short). A relative path would act on the current
// folder of whoever runs the undo.
std::optional<std::string> decode_path(std::string_view field) {
  if (field == "-") return std::string();
  // Checked before decoding: a padded encoding is never empty and never of a length that is not a
  // multiple of four.
  if (field.empty() || field.size() % 4 != 0) return std::nullopt;
  const QByteArray encoded(field.data(), static_cast<qsizetype>(field.size()));
  // With AbortOnBase64DecodingErrors a character outside the alphabet fails the decoding instead
  // of being skipped.
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  std::string path = decoded.decoded.toStdString();
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  // The one spelling that this program writes.
  if (encode_path(path) != field) return std::nullopt;
  return path;
}

// Always writes seven numbers, even when ctime_known is false, which matches the version 2 header
// that BatchJournal writes.
std::string identity_fields(const std::optional<FileIdentity>& identity) {
  if (!identity) return "-";
  return std::to_string(identity->device) + " " + std::to_string(identity->inode) + " " +
         std::to_string(identity->size) + " " + std::to_string(identity->mtime_seconds) + " " +
         std::to_string(identity->mtime_nanoseconds) + " " + std::to_string(identity->ctime_seconds) +
         " " + std::to_string(identity->ctime_nanoseconds);
}

// Splits on every single space and keeps empty fields: "a  b" gives "a", "", "b", and an empty
// line gives one empty field. The extra fields then break the counts that apply_record checks, so
// such a line is not taken as a record.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  // The `<=` lets a trailing space yield a final empty field rather than dropping it.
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

// Reads an identity from fields[at..] (five numbers in version 1, seven since), or "-" at
// fields[at]; advances `at`.
bool read_identity(const std::vector<std::string_view>& fields, std::size_t& at, int version,
                   std::optional<FileIdentity>& identity) {
  // The bounds test comes first, so a line that ends exactly at `at` is not read past its end.
  if (at < fields.size() && fields[at] == "-") {
    identity.reset();
    ++at;
    return true;
  }
  // The count comes from the version in the header, so one reader handles both layouts.
  const std::size_t count = version >= 2 ? 7 : 5;
  // Too few fields left: the line is refused before any index past its end is touched.
  if (at + count > fields.size()) return false;
  const auto device = number_from<std::uint64_t>(fields[at]);
  const auto inode = number_from<std::uint64_t>(fields[at + 1]);
  const auto size = number_from<std::int64_t>(fields[at + 2]);
  const auto seconds = number_from<std::int64_t>(fields[at + 3]);
  const auto nanoseconds = number_from<std::int64_t>(fields[at + 4]);
  if (!device || !inode || !size || !seconds || !nanoseconds) return false;
  // In version 1 ctime_known stays false, so unchanged_since can never hold for such an identity.
  FileIdentity read{*device, *inode, *size, *seconds, *nanoseconds};
  if (version >= 2) {
    const auto change_seconds = number_from<std::int64_t>(fields[at + 5]);
    const auto change_nanoseconds = number_from<std::int64_t>(fields[at + 6]);
    if (!change_seconds || !change_nanoseconds) return false;
    read.ctime_known = true;
    read.ctime_seconds = *change_seconds;
    read.ctime_nanoseconds = *change_nanoseconds;
  }
  identity = read;
  // `at` moves only on success; on failure it is left as it was and the caller refuses the line.
  at += count;
  return true;
}

// Retries after EINTR and keeps writing until every byte is out; a write of zero bytes counts as a
// failure so the loop cannot spin forever.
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

// Creates missing parents first, one level per call. An existing non-folder at any level fails the
// whole call, and EEXIST is accepted when another process creates the same folder in between.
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

// Flushing the folder makes the new file's name durable as well as its contents; errors are
// ignored because the journal itself was already flushed.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "YYYYMMDD-HHMMSS-uuuuuu" in UTC, so that ids sort by time whatever the local zone.
std::string new_batch_id(const timeval& now, long bump) {
  // Example: tv_usec 123456 with bump 2 gives the last field "123458"; the zero-padded fields make
  // plain string order the same as time order.
  std::tm utc {};
  const std::time_t seconds = now.tv_sec;
  ::gmtime_r(&seconds, &utc);
  // The id is 22 characters plus the NUL, well within 40.
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06ld", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                (static_cast<long>(now.tv_usec) + bump) % 1000000);
  return text;
}

std::string journal_file(const std::string& folder, const std::string& id) {
  return folder + "/" + id + std::string(SUFFIX);
}

// Applies one record line to `batch`; false when the line is no record this program writes.
bool apply_record(JournalBatch& batch, const std::vector<std::string_view>& fields) {
  if (fields.empty()) return false;
  const std::string_view tag = fields[0];
  const auto step_number = [&](std::string_view field) -> JournalStep* {
    const auto number = number_from<std::size_t>(field);
    if (!number || *number == 0 || *number > batch.steps.size()) return nullptr;
    return &batch.steps[*number - 1];
  };
  // E and R lines must carry nothing after the tag.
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
    if (!number || !action || !from || !to || !read_identity(fields, next, batch.version, source) ||
        next != fields.size()) {
      return false;
    }
    // Steps must come in the order 1, 2, 3, and so on; this is what keeps steps[N-1] at number N
    // for the other records.
    if (*number != batch.steps.size() + 1) return false;
    JournalStep step;
    step.number = *number;
    step.action = *action;
    step.from = *from;
    step.to = *to;
    step.source = source;
    batch.steps.push_back(std::move(step));
  } else if (tag == "D" && fields.size() >= 3) {
    JournalStep* step = step_number(fields[1]);
    std::size_t next = 2;
    std::optional<FileIdentity> result;
    // A D record needs a real identity; "-" is refused because an undo could not check the file
    // against it.
    if (!step || !read_identity(fields, next, batch.version, result) || !result) return false;
    if (step->action == StepAction::Trash) {
      // A trash D carries exactly two more fields after the identity: the place in the trash and
      // the info file.
      if (next + 2 != fields.size()) return false;
      const auto place = decode_path(fields[next]);
      const auto info = decode_path(fields[next + 1]);
      if (!place || !info) return false;
      // A trash step learns its place once; a second place is no record of ours.
      if (!step->to.empty() || step->done) return false;
      step->to = *place;
      step->trash_info = *info;
    } else if (next != fields.size()) {
      return false;
    }
    // For steps that are not trash steps, a repeated D is accepted and the later identity replaces
    // the earlier one.
    step->done = true;
    step->result = *result;
  } else if ((tag == "X" || tag == "U" || tag == "B") && fields.size() == 2) {
    JournalStep* step = step_number(fields[1]);
    if (!step) return false;
    if (tag == "X") step->abandoned = true;
    else if (tag == "U") step->undone = true;
    else step->undo_begun = true;
  } else if (tag == "C" && fields.size() >= 3) {
    JournalStep* step = step_number(fields[1]);
    std::size_t next = 2;
    std::optional<FileIdentity> copy;
    if (!step || !read_identity(fields, next, batch.version, copy) || !copy || next != fields.size()) {
      return false;
    }
    // A later C replaces an earlier one for the same step.
    step->undo_copy = copy;
  } else {
    return false;
  }
  return true;
}

QString too_large_text() { return QStringLiteral("記録が大きすぎるため読みません"); }

// Reads a journal as a stream of lines within its budgets; no value (and `problem` set when the
// file is there but refused) when it is not a journal this program could have written.
std::optional<JournalBatch> parse_batch(const std::string& id, const std::string& file,
                                        QString* problem) {
  // Sets `problem` only on a refusal. A missing file returns no value and leaves `problem` empty,
  // which list_batches treats as nothing to report.
  const auto refuse = [&](const QString& why) -> std::optional<JournalBatch> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  // The size budget is applied when the file is opened; each status maps to a Japanese reason.
  const RegularFileOpen opened = open_regular_file(AT_FDCWD, file, MAX_JOURNAL_BYTES);
  switch (opened.status) {
    case RegularFileStatus::Read: break;
    case RegularFileStatus::OpenFailed:
      if (opened.error == ENOENT) return std::nullopt;
      // O_NOFOLLOW reports a symbolic link as ELOOP.
      if (opened.error == ELOOP) return refuse(QStringLiteral("通常のファイルではないため読みません"));
      return refuse(fs_reason(opened.error));
    case RegularFileStatus::NotRegular: return refuse(QStringLiteral("通常のファイルではないため読みません"));
    case RegularFileStatus::TooLarge: return refuse(too_large_text());
    case RegularFileStatus::ReadFailed: return refuse(fs_reason(opened.error));
  }
  JournalBatch batch;
  batch.id = id;
  batch.file = file;
  bool header = false;
  std::string line;
  // Reads in 64 KiB chunks; a line may span several chunks and is assembled in `line`.
  std::vector<char> buffer(std::size_t{1} << 16);
  std::int64_t total = 0;
  std::optional<QString> refused;
  while (!refused) {
    const ssize_t n = ::read(opened.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      refused = fs_reason(errno);
      break;
    }
    if (n == 0) break;  // what is left in `line` is a torn last line
    total += n;
    // Checked again against the bytes actually read, which can pass the size seen at open if the
    // file grows while it is read.
    if (total > MAX_JOURNAL_BYTES) {
      refused = too_large_text();
      break;
    }
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\n');
      const std::size_t take = end == std::string_view::npos ? chunk.size() : end;
      // Checked before appending, so `line` never grows past MAX_JOURNAL_LINE: 60 KiB already held
      // plus 5 KiB more in this chunk is refused.
      if (line.size() + take > MAX_JOURNAL_LINE) {
        refused = QStringLiteral("記録に長すぎる行があるため読みません");
        break;
      }
      line.append(chunk.substr(0, take));
      // No line feed in the rest of the chunk: the partial line waits for the next read.
      if (end == std::string_view::npos) break;
      chunk.remove_prefix(end + 1);
      // The fields point into `line`, so they are used up before `line.clear()` below.
      const std::vector<std::string_view> fields = split_fields(line);
      // The first complete line must be the header; anything else refuses the whole file.
      if (!header) {
        const auto version = fields.size() == 5 && fields[0] == HEADER
                                 ? number_from<int>(fields[1])
                                 : std::nullopt;
        const auto kind = fields.size() == 5 ? kind_from_word(fields[2]) : std::nullopt;
        const auto time = fields.size() == 5 ? number_from<std::int64_t>(fields[3]) : std::nullopt;
        const auto pid = fields.size() == 5 ? number_from<std::int64_t>(fields[4]) : std::nullopt;
        // Only versions 1 and 2 are known; read_identity relies on this.
        if (!version || (*version != 1 && *version != 2) || !kind || !time || !pid) {
          refused = QStringLiteral("この形式の記録は読めません");
          break;
        }
        batch.version = *version;
        batch.kind = *kind;
        batch.time = *time;
        batch.pid = *pid;
        header = true;
      } else if (!line.empty() && !apply_record(batch, fields)) {
        ++batch.unreadable_records;
      }
      line.clear();
    }
  }
  ::close(opened.fd);
  // A refusal wins even when the header and records before it were read.
  if (refused) return refuse(*refused);
  // An empty file, or one whose only line is torn, is no batch and no reported problem.
  if (!header) return std::nullopt;
  // check_records runs only on a batch whose whole file was read.
  check_records(batch);
  return batch;
}

// The name must be longer than ".journal", so id[0] below always exists; ids with '/' or a leading
// '.' are turned away.
bool is_batch_file(const std::string& name, std::string& id) {
  if (name.size() <= SUFFIX.size() || name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) != 0) {
    return false;
  }
  id = name.substr(0, name.size() - SUFFIX.size());
  return id.find('/') == std::string::npos && id[0] != '.';
}

// A folder that cannot be opened gives no ids.
std::vector<std::string> batch_ids(const std::string& folder) {
  std::vector<std::string> ids;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return ids;
  while (const dirent* entry = ::readdir(dir)) {
    std::string id;
    if (is_batch_file(entry->d_name, id)) ids.push_back(std::move(id));
  }
  ::closedir(dir);
  // Descending order puts the newest id first, because ids are zero-padded UTC times.
  std::sort(ids.begin(), ids.end(), std::greater<>());
  return ids;
}

}  // namespace

// The time fields are spelled differently on Apple systems; an identity made here always has its
// change time known.
FileIdentity identity_from_stat(const struct stat& st) {
#ifdef __APPLE__
  const timespec mtime = st.st_mtimespec;
  const timespec ctime = st.st_ctimespec;
#else
  const timespec mtime = st.st_mtim;
  const timespec ctime = st.st_ctim;
#endif
  FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(mtime.tv_sec),
                        static_cast<std::int64_t>(mtime.tv_nsec)};
  identity.ctime_known = true;
  identity.ctime_seconds = static_cast<std::int64_t>(ctime.tv_sec);
  identity.ctime_nanoseconds = static_cast<std::int64_t>(ctime.tv_nsec);
  return identity;
}

// lstat: at a symbolic link this is the link's own identity, not its target's.
std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_from_stat(st);
}

// Leaves the change time out, so a file that was only renamed, or had its metadata changed, still
// matches.
bool FileIdentity::same_file(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         mtime_seconds == other.mtime_seconds && mtime_nanoseconds == other.mtime_nanoseconds;
}

// Both sides must know their change time, so an identity read from a version 1 journal never
// passes.
bool FileIdentity::unchanged_since(const FileIdentity& recorded) const {
  return same_file(recorded) && recorded.ctime_known && ctime_known &&
         ctime_seconds == recorded.ctime_seconds && ctime_nanoseconds == recorded.ctime_nanoseconds;
}

std::size_t JournalBatch::done_steps() const {
  return static_cast<std::size_t>(
      std::count_if(steps.begin(), steps.end(), [](const JournalStep& step) { return step.done; }));
}

// Pointers into `steps`; they stay valid only while the batch is neither changed nor moved.
std::vector<const JournalStep*> JournalBatch::unfinished_steps() const {
  std::vector<const JournalStep*> unfinished;
  for (const JournalStep& step : steps) {
    if (!step.done && !step.abandoned) unfinished.push_back(&step);
  }
  return unfinished;
}

// Counts steps with done set and undone not set.
std::size_t JournalBatch::undoable_steps() const {
  return static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), [](const JournalStep& step) {
    return step.done && !step.undone;
  }));
}

// Each variable is used only when it holds an absolute path; after that the password database
// supplies the home. An empty result makes the BatchJournal constructor report that there is no
// folder.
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

// Checked in order: with 3 done and 0 left it reads as undone, with 3 done and 1 left as partly
// undone. With nothing undone it is interrupted or complete, depending on whether E was read.
QString journal_state_text(const JournalBatch& batch) {
  const std::size_t done = batch.done_steps();
  const std::size_t left = batch.undoable_steps();
  if (done > 0 && left == 0) return QStringLiteral("元に戻し済み");
  if (left < done) return QStringLiteral("一部元に戻し済み");
  if (!batch.ended) return QStringLiteral("中断");
  return QStringLiteral("完了");
}

// The order matters: folder, then pruning, then exclusive creation, then the lock, then the
// flushed header, then the folder flush.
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
  // O_EXCL never reuses an existing journal: up to 1,000 ids are tried on a clash, and any error
  // other than EEXIST stops the search.
  for (long bump = 0; bump < 1000; ++bump) {
    id_ = new_batch_id(now, bump);
    file_ = journal_file(folder, id_);
    // O_APPEND puts every record at the end, O_NOFOLLOW refuses a link at the name, and 0600 keeps
    // the file to its owner.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    file_.clear();
    give_up(errno);
    return;
  }
  ::flock(fd_, LOCK_EX);
  // The lock taken just above lasts until the descriptor is closed; meanwhile JournalLock's
  // non-blocking attempt fails, so this batch is treated as running.
  append(std::string(HEADER) + " 2 " + kind_word(kind) + " " + std::to_string(now.tv_sec) + " " +
             std::to_string(::getpid()) + "\n",
         true);
  // usable() is false if the header could not be written or flushed; give_up has removed the file
  // by then.
  if (usable()) sync_folder(folder);
}

// Ends the batch if finish() was not called; after an explicit finish() fd_ is -1 and this does
// nothing.
BatchJournal::~BatchJournal() { finish(); }

// The callback is cleared after its call, so a reason is reported at most once, and fd_ = -1 turns
// every later append into a no-op.
void BatchJournal::give_up(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!file_.empty()) ::unlink(file_.c_str());
  file_.clear();
  if (unavailable_) unavailable_(fs_reason(error));
  unavailable_ = {};
}

// Only the header, flushed plans and E ask for a flush; D and X lines stay in the page cache until
// a later flush or the system writes them.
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

// The source identity is taken now, when the step is planned, and is "-" when nothing stands at
// `from`.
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

// A result that is already gone is neither recorded nor counted, so a batch whose every result
// vanished ends with nothing done and its journal removed.
void BatchJournal::step_done(std::size_t number, const std::string& result) {
  if (fd_ < 0) return;
  const std::optional<FileIdentity> identity = identity_of(result);
  if (!identity) return;  // gone already: nothing an undo could check
  append("D " + std::to_string(number) + " " + identity_fields(identity) + "\n", false);
  ++done_;
}

// Step numbers start at 1, so 0 names no step and writes nothing.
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

// Returns the id only when E was flushed; if that flush fails, give_up removes the file and no id
// is returned. A second call finds fd_ at -1.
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

// Only ids past the newest KEEP_BATCHES are candidates: of 130 journals the 30 oldest are checked,
// and each of those needs a modification time more than KEEP_DAYS old.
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

// A journal removed between listing and reading is skipped silently, since its problem stays
// empty.
std::vector<JournalBatch> list_batches(std::vector<QString>* unreadable) {
  const std::string folder = journal_folder();
  std::vector<JournalBatch> batches;
  for (const std::string& id : batch_ids(folder)) {
    QString problem;
    if (std::optional<JournalBatch> batch = parse_batch(id, journal_file(folder, id), &problem)) {
      batches.push_back(std::move(*batch));
    } else if (unreadable && !problem.isEmpty()) {
      unreadable->push_back(QStringLiteral("%1: %2").arg(QString::fromStdString(id), problem));
    }
  }
  return batches;
}

// The id is checked as a journal name, so an id with '/' or a leading '.' never forms a path
// outside the folder.
std::optional<JournalBatch> read_batch(const std::string& id, QString* problem) {
  std::string checked;
  if (id.empty() || !is_batch_file(id + std::string(SUFFIX), checked)) return std::nullopt;
  const std::string folder = journal_folder();
  if (folder.empty()) return std::nullopt;
  return parse_batch(id, journal_file(folder, id), problem);
}

// Tries for writing first; read-only access is the fallback only on permission or read-only
// errors, and any other error leaves the lock not held.
JournalLock::JournalLock(const std::string& file) {
  // Never blocks on a FIFO put in the journal's place, and never follows a link.
  constexpr int FLAGS = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | FLAGS);
  writable_ = fd_ >= 0;
  if (fd_ < 0) {
    write_error_ = errno;
    // A journal that cannot be written is still locked for reading, so that its batch is found
    // and the reason told.
    if (write_error_ != EACCES && write_error_ != EROFS && write_error_ != EPERM) return;
    fd_ = ::open(file.c_str(), O_RDONLY | FLAGS);
    if (fd_ < 0) return;
  }
  struct stat st {};
  // The descriptor must be a regular file and the non-blocking flock must succeed, otherwise it is
  // closed and held() is false.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    writable_ = false;
  }
}

JournalLock::~JournalLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Every call writes and flushes, so each undo record is on the disk before the caller goes on.
bool JournalLock::append(const std::string& lines) {
  if (fd_ < 0 || !writable_) return false;
  return write_all(fd_, lines) && flush_data(fd_) == 0;
}

// Each lock is released at the end of its iteration, so the returned batches are no longer held.
std::vector<JournalBatch> interrupted_batches() {
  std::vector<JournalBatch> found;
  for (JournalBatch& batch : list_batches()) {
    if (batch.ended || batch.reviewed) continue;
    JournalLock lock(batch.file);
    if (lock.held()) found.push_back(std::move(batch));
  }
  return found;
}

// These lines have the same shape that apply_record reads back as U, B, C and R records.
std::string undone_record(std::size_t number) { return "U " + std::to_string(number) + "\n"; }
std::string undo_begun_record(std::size_t number) { return "B " + std::to_string(number) + "\n"; }
std::string undo_copy_record(std::size_t number, const FileIdentity& identity) {
  return "C " + std::to_string(number) + " " + identity_fields(identity) + "\n";
}
std::string reviewed_record() { return "R\n"; }

}  // namespace tandrel
