#pragma once
// The journal of file operations: one append-only file per batch under
// $XDG_STATE_HOME/tandrel/journal/, so that a batch can be taken back later, from the window or
// from a shell, and a batch cut short by a crash is found at the next start. Widget-free; the
// writer belongs to the thread that runs its batch (the main thread in the window).
//
// One record per line, fields separated by one space, absolute paths in padded base64 so that any
// byte of a name (a line feed, bytes that are not UTF-8) comes back exactly:
//   TANDREL-JOURNAL 2 KIND EPOCH-SECONDS PID      header
//   S N ACTION FROM TO SOURCE-IDENTITY            step N, written and flushed before it is done
//   D N RESULT-IDENTITY [TO INFO]                 step N done; a trash step names its place
//   X N                                           step N not done (skipped or failed)
//   B N                                           the undo of step N is about to remove or copy
//   C N IDENTITY                                  the undo's own copy of step N's file, about to
//                                                 be named at the old place (moves across volumes)
//   U N                                           step N undone
//   E                                             the batch ran to its end
//   R                                             a batch cut short was looked at after a crash
// An identity is "DEV INO SIZE MTIME-SECONDS MTIME-NANOSECONDS CTIME-SECONDS CTIME-NANOSECONDS",
// or "-" when unknown; journals of version 1 have no change time. A torn last line (a crash while
// writing it) is ignored. Journals are read as a stream, within a budget per file and per line.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace tandrel {

enum class JournalKind { Copy, Move, Rename, ReplaceRename, NumberedRename, Trash };
enum class StepAction { Copy, Move, Rename, Trash };

// What tells that a file is still the one a step made or moved.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;
  // The change time moves with any write, time change or new link, also one that sets the
  // modification time back. Unknown in journals of version 1.
  bool ctime_known = false;
  std::int64_t ctime_seconds = 0;
  std::int64_t ctime_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
  // The same file with the same size and modification time: enough to move it back, which
  // destroys nothing.
  bool same_file(const FileIdentity& other) const;
  // Not even touched since `recorded` was taken: what removing a file needs.
  bool unchanged_since(const FileIdentity& recorded) const;
};
// The identity of whatever stands at `path` (not followed), or no value.
std::optional<FileIdentity> identity_of(const std::string& path);
FileIdentity identity_from_stat(const struct stat& st);

struct JournalStep {
  std::size_t number = 0;
  StepAction action = StepAction::Copy;
  std::string from;
  std::string to;  // a trash step learns its place in the trash when done
  std::optional<FileIdentity> source;
  bool done = false;
  bool abandoned = false;  // skipped or failed: never done
  FileIdentity result;
  std::string trash_info;  // a trash step: its .trashinfo file
  bool undone = false;
  bool undo_begun = false;                // an undo was about to remove or copy its file
  std::optional<FileIdentity> undo_copy;  // the undo's own copy at `from` (moves across volumes)
  // Why the record cannot be acted on (its paths disagree with its kind); empty when sound.
  QString flaw;
};

struct JournalBatch {
  std::string id;    // the file name without ".journal"; sorts by time
  std::string file;  // full path of the journal file
  JournalKind kind = JournalKind::Copy;
  std::int64_t time = 0;  // seconds since the epoch
  std::int64_t pid = 0;
  std::vector<JournalStep> steps;
  bool ended = false;
  bool reviewed = false;  // an interrupted batch whose question was answered
  int version = 2;
  std::size_t unreadable_records = 0;  // lines that are no record this program writes

  std::size_t done_steps() const;
  // Neither done nor abandoned: cut short by a crash, or never started.
  std::vector<const JournalStep*> unfinished_steps() const;
  // Done and not undone yet: what an undo would take back.
  std::size_t undoable_steps() const;
};

// $XDG_STATE_HOME/tandrel/journal (default ~/.local/state/tandrel/journal); empty when neither
// is known.
std::string journal_folder();

// Japanese names of the kinds ("コピー", "移動", "リネーム", "置換リネーム", "連番リネーム",
// "ゴミ箱") and of a batch's state ("完了", "中断", "一部元に戻し済み", "元に戻し済み").
QString journal_kind_text(JournalKind kind);
QString journal_state_text(const JournalBatch& batch);

// Writes the journal of one batch. When the journal cannot be written (no folder, disk full, a
// read-only home), the batch goes on without it: `unavailable` is called once with the reason and
// the partial journal file is removed, so that the batch is not offered for undo.
class BatchJournal {
 public:
  using Unavailable = std::function<void(const QString& reason)>;
  BatchJournal(JournalKind kind, Unavailable unavailable);
  ~BatchJournal();
  BatchJournal(const BatchJournal&) = delete;
  BatchJournal& operator=(const BatchJournal&) = delete;

  bool usable() const { return fd_ >= 0; }
  // Records a step before it is done and flushes it to the disk; returns its number.
  std::size_t begin_step(StepAction action, const std::string& from, const std::string& to);
  // The same in groups, so that a batch of thousands of files does not wait for the disk once per
  // file: plan_step() keeps a step's record, flush_plan() writes the records kept and flushes
  // them. A planned step may be done only after the flush; one never done stays a plan.
  std::size_t plan_step(StepAction action, const std::string& from, const std::string& to);
  void flush_plan();
  // Records that step `number` ended without being done (skipped or failed).
  void step_abandoned(std::size_t number);
  // Steps planned per flush by the batches.
  static constexpr std::size_t PLAN_GROUP = 256;
  // Records that step `number` is done; `result` is where its file now stands.
  void step_done(std::size_t number, const std::string& result);
  // The same for a trash step, with the item's place in the trash and its info file (empty when
  // the trash keeps none).
  void trash_done(std::size_t number, const std::string& place, const std::string& info);
  // Ends the batch. Its id when at least one step was done; otherwise the journal is removed.
  std::optional<std::string> finish();

 private:
  void append(const std::string& line, bool flush);
  void give_up(int error);

  Unavailable unavailable_;
  int fd_ = -1;
  std::string id_;
  std::string file_;
  std::size_t steps_ = 0;
  std::size_t done_ = 0;
  std::string planned_;
};

// Retention: beyond the newest KEEP_BATCHES, batches older than KEEP_DAYS are removed.
constexpr std::size_t KEEP_BATCHES = 100;
constexpr int KEEP_DAYS = 30;
void prune_journal(std::int64_t now_seconds);

// Budgets of the reader: a journal larger than this is refused before it is read, and so is one
// with a longer line (the longest record holds two paths of 4,096 bytes in base64).
constexpr std::int64_t MAX_JOURNAL_BYTES = std::int64_t{512} << 20;
constexpr std::size_t MAX_JOURNAL_LINE = 64 * 1024;

// Every batch in the folder, newest first. `unreadable` (when given) learns, in Japanese, each
// journal file that was refused and why (not a regular file, too large, a line too long...).
std::vector<JournalBatch> list_batches(std::vector<QString>* unreadable = nullptr);
// One batch by id; `problem` learns why a journal that exists was refused.
std::optional<JournalBatch> read_batch(const std::string& id, QString* problem = nullptr);

// A journal held for undo or review: an exclusive lock that a batch's own writer also holds, so a
// batch still running in another process is never touched. Closing releases it.
class JournalLock {
 public:
  explicit JournalLock(const std::string& file);
  ~JournalLock();
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // Held, but the journal cannot be written (a read-only folder or volume): nothing may be
  // undone, since no step undone could be recorded. `write_error` is the errno.
  bool writable() const { return writable_; }
  int write_error() const { return write_error_; }
  // Appends records (each a full line); false when they could not be written and flushed.
  bool append(const std::string& lines);

 private:
  int fd_ = -1;
  bool writable_ = false;
  int write_error_ = 0;
};

// Batches cut short: never ended, not reviewed, and no running process holds them.
std::vector<JournalBatch> interrupted_batches();

// Record lines that other parts append through a JournalLock.
std::string undone_record(std::size_t number);
std::string undo_begun_record(std::size_t number);
std::string undo_copy_record(std::size_t number, const FileIdentity& identity);
std::string reviewed_record();

}  // namespace tandrel
