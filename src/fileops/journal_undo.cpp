#include "fileops/journal_undo.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/path_names.h"
#include "fileops/file_transfer.h"
#include "fileops/fs_reason.h"
#include "fileops/path_text.h"
#include "platform/freedesktop_trash.h"

namespace tandrel {
namespace {

constexpr std::size_t SHOWN_DETAILS = 5;

std::function<void(std::size_t)>& step_hook() {
  static std::function<void(std::size_t)> hook;
  return hook;
}

QString name_of(const std::string& path) { return path_text(base_name(path)); }

// The outcome of one step's reversal.
struct StepResult {
  bool undone = false;
  QString line;  // the terminal line; for a failure also its detail
};

StepResult undone(const QString& line) { return {true, line}; }
StepResult skipped(const JournalStep& step, const QString& reason) {
  return {false, QStringLiteral("スキップ (%1): %2").arg(name_of(step.from), reason)};
}

QString changed_reason() { return QStringLiteral("操作の後に変更されたため戻しません"); }
QString taken_reason() { return QStringLiteral("元の場所に別のファイルがあります"); }
QString journal_unwritable_reason() { return QStringLiteral("記録に書き込めないため戻しません"); }

// What the steps of one undo share: the journal held for it, where each step's progress goes.
struct UndoContext {
  JournalLock& lock;
  // Records `lines` before the act they announce; false when the journal refused them.
  bool record(const std::string& lines) const { return lock.append(lines); }
};

enum class Removal { Removed, Changed, Failed };

// Removes the file at `path` only while it is the file that `recorded` describes: checked again
// on the open file right before the removal, and the name checked to still lead to that file.
// `strict` also compares the change time, which any write or time change moves; without it the
// caller has proved the contents some other way.
Removal remove_if_still(const std::string& path, const FileIdentity& recorded, bool strict,
                        int& error) {
#ifdef O_PATH
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
  if (fd < 0) {
    error = errno;
    return error == ENOENT ? Removal::Changed : Removal::Failed;
  }
  struct stat open_st {};
  struct stat named_st {};
  const bool examined = ::fstat(fd, &open_st) == 0 && ::lstat(path.c_str(), &named_st) == 0;
  ::close(fd);
  if (!examined) return Removal::Changed;
  const FileIdentity open_identity = identity_from_stat(open_st);
  const bool same = strict ? open_identity.unchanged_since(recorded) : open_identity.same_file(recorded);
  if (!same || named_st.st_dev != open_st.st_dev || named_st.st_ino != open_st.st_ino) {
    return Removal::Changed;
  }
  if (::unlink(path.c_str()) != 0) {
    error = errno;
    return Removal::Failed;
  }
  return Removal::Removed;
}

StepResult undo_copy(const JournalStep& step, const UndoContext& context) {
  const std::optional<FileIdentity> now = identity_of(step.to);
  if (!now) {
    // An earlier undo cut short after removing it and before its record.
    if (step.undo_begun) return undone(QStringLiteral("コピーを削除しました: %1").arg(name_of(step.to)));
    // Perhaps moved or renamed by the user: nothing was taken back.
    return skipped(step, QStringLiteral("コピーが見つかりません (移動または削除された可能性があります)"));
  }
  if (!now->unchanged_since(step.result)) {
    if (now->same_file(step.result) && !step.result.ctime_known) {
      return skipped(step, QStringLiteral("古い形式の記録のため、コピーが変更されていないか確かめられません"));
    }
    return skipped(step, QStringLiteral("コピーが操作の後に変更されたため残しました"));
  }
  if (!context.record(undo_begun_record(step.number))) return skipped(step, journal_unwritable_reason());
  int error = 0;
  switch (remove_if_still(step.to, step.result, true, error)) {
    case Removal::Removed: break;
    case Removal::Changed: return skipped(step, QStringLiteral("コピーが操作の後に変更されたため残しました"));
    case Removal::Failed: return skipped(step, fs_reason(error));
  }
  return undone(QStringLiteral("コピーを削除しました: %1").arg(name_of(step.to)));
}

// Whether the two files hold the same bytes, read in chunks.
bool same_contents(const std::string& a, const std::string& b) {
  const int in_a = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  const int in_b = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  bool same = in_a >= 0 && in_b >= 0;
  struct stat st_a {}, st_b {};
  same = same && ::fstat(in_a, &st_a) == 0 && ::fstat(in_b, &st_b) == 0 && S_ISREG(st_a.st_mode) &&
         S_ISREG(st_b.st_mode) && st_a.st_size == st_b.st_size;
  std::vector<char> chunk_a(std::size_t{1} << 20), chunk_b(chunk_a.size());
  while (same) {
    const ssize_t n = ::read(in_a, chunk_a.data(), chunk_a.size());
    if (n < 0) {
      same = false;
      break;
    }
    ssize_t got = 0;
    while (got < n) {
      const ssize_t m = ::read(in_b, chunk_b.data() + got, static_cast<std::size_t>(n - got));
      if (m <= 0) break;
      got += m;
    }
    if (got != n || std::memcmp(chunk_a.data(), chunk_b.data(), static_cast<std::size_t>(n)) != 0) {
      same = false;
      break;
    }
    if (n == 0) {
      char extra = 0;
      same = ::read(in_b, &extra, 1) == 0;
      break;
    }
  }
  if (in_a >= 0) ::close(in_a);
  if (in_b >= 0) ::close(in_b);
  return same;
}

TransferResult failure(const QString& reason, int error = 0) {
  return {TransferResult::Outcome::Failed, reason, error};
}

// The moved file's removal once its copy stands, complete and compared, at its old place.
TransferResult remove_moved_file(const JournalStep& step) {
  int error = 0;
  switch (remove_if_still(step.to, step.result, false, error)) {
    case Removal::Removed: return {};
    case Removal::Changed: return failure(QStringLiteral("コピーは完了しましたが、移動先のファイルが変更されたため削除しません"));
    case Removal::Failed: break;
  }
  return failure(QStringLiteral("コピーは完了しましたが、移動先のファイルを削除できません (%1)")
                     .arg(fs_reason(error)),
                 error);
}

// A moved file back to its old place: a rename on one volume; across volumes a regular file is
// copied (an unnamed file, flushed, journalled with its identity and only then named, so that an
// undo cut short knows its own copy), the copy compared with the file, and only then the file
// deleted. Anything else (a symbolic link) moves as the forward move did.
TransferResult move_back(const JournalStep& step, const UndoContext& context) {
  TransferResult renamed = rename_no_replace(step.to, step.from);
  if (renamed.outcome != TransferResult::Outcome::Failed || renamed.error != EXDEV) return renamed;
  struct stat st {};
  if (::lstat(step.to.c_str(), &st) != 0) return failure(fs_reason(errno), errno);
  if (!S_ISREG(st.st_mode)) return move_file_no_replace(step.to, step.from);
  std::optional<FileIdentity> own_copy;
  TransferResult copied = copy_file_no_replace(step.to, step.from, true, [&](const struct stat& complete) {
    own_copy = identity_from_stat(complete);
    return context.record(undo_copy_record(step.number, *own_copy)) ? 0 : EIO;
  });
  if (copied.outcome != TransferResult::Outcome::Done) return copied;
  if (!same_contents(step.to, step.from)) {
    int ignored = 0;
    remove_if_still(step.from, *own_copy, false, ignored);
    return failure(QStringLiteral("コピーを読み直すと内容が違ったため戻しません"));
  }
  return remove_moved_file(step);
}

// A trash step may remove its info file only when the file proves to be that item's: the record's
// shape was checked when it was read; here its contents must name the item's old place.
enum class TrashInfo { None, Proven, Foreign };
TrashInfo trash_info_of(const JournalStep& step) {
  if (step.action != StepAction::Trash || step.trash_info.empty()) return TrashInfo::None;
  struct stat st {};
  if (::lstat(step.trash_info.c_str(), &st) != 0) return TrashInfo::None;
  return trash_info_names(step.trash_info, step.from) ? TrashInfo::Proven : TrashInfo::Foreign;
}

QString foreign_info_reason() {
  return QStringLiteral("ゴミ箱の情報ファイルがこの項目のものではないため戻しません");
}

// A rename, a move (one volume or across volumes) or a trash step: the file goes back to its old
// path, never onto anything that stands there now.
StepResult undo_move(const JournalStep& step, const UndoContext& context) {
  const std::optional<FileIdentity> now = identity_of(step.to);
  const std::optional<FileIdentity> home = identity_of(step.from);
  // An earlier undo of a move across volumes, cut short after naming its own copy.
  if (step.undo_copy && home && home->same_file(*step.undo_copy)) {
    if (now) {
      if (!now->same_file(step.result)) return skipped(step, changed_reason());
      if (!same_contents(step.to, step.from)) {
        return skipped(step, QStringLiteral("コピーを読み直すと内容が違ったため戻しません"));
      }
      const TransferResult removed = remove_moved_file(step);
      if (removed.outcome != TransferResult::Outcome::Done) return skipped(step, removed.reason);
    }
    return undone(QStringLiteral("元の場所へ戻しました: %1").arg(name_of(step.from)));
  }
  if (!now) {
    // An earlier undo cut short after this step's rename and before its record.
    if (home && home->same_file(step.result)) {
      const TrashInfo info = trash_info_of(step);
      if (info == TrashInfo::Foreign) return skipped(step, foreign_info_reason());
      if (info == TrashInfo::Proven) ::unlink(step.trash_info.c_str());
      return undone(QStringLiteral("既に元の場所にあります: %1").arg(name_of(step.from)));
    }
    return skipped(step, QStringLiteral("見つかりません"));
  }
  if (!now->same_file(step.result)) return skipped(step, changed_reason());
  if (home) return skipped(step, taken_reason());
  const TrashInfo info = trash_info_of(step);
  if (info == TrashInfo::Foreign) return skipped(step, foreign_info_reason());
  // A move back across volumes is a copy that is complete, flushed and read back before the
  // file it came from is deleted; a rename on one volume is a rename.
  const TransferResult result = step.action == StepAction::Move ? move_back(step, context)
                                                                : rename_no_replace(step.to, step.from);
  switch (result.outcome) {
    case TransferResult::Outcome::DestinationExists: return skipped(step, taken_reason());
    case TransferResult::Outcome::Failed: return skipped(step, result.reason);
    case TransferResult::Outcome::Done: break;
  }
  switch (step.action) {
    case StepAction::Trash:
      if (info == TrashInfo::Proven) ::unlink(step.trash_info.c_str());
      return undone(QStringLiteral("ゴミ箱から戻しました: %1").arg(name_of(step.from)));
    case StepAction::Move:
      return undone(QStringLiteral("元の場所へ戻しました: %1").arg(name_of(step.from)));
    default:
      return undone(
          QStringLiteral("元の名前に戻しました: %1 -> %2").arg(name_of(step.to), name_of(step.from)));
  }
}

QString folder_text(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return path_text(slash == std::string::npos ? file : file.substr(0, slash));
}

}  // namespace

void set_undo_step_hook(std::function<void(std::size_t)> hook) { step_hook() = std::move(hook); }

void adopt_landed_steps(JournalBatch& batch) {
  for (JournalStep& step : batch.steps) {
    if (step.done || step.abandoned || !step.source || !step.flaw.isEmpty()) continue;
    if (step.action != StepAction::Move && step.action != StepAction::Rename) continue;
    if (identity_of(step.from)) continue;
    // Renamed on one volume: the very file the plan recorded, now at the step's destination.
    const std::optional<FileIdentity> there = identity_of(step.to);
    if (!there || !there->same_file(*step.source)) continue;
    step.done = true;
    step.result = *there;
  }
}

QString journal_unwritable_text(const std::string& file, int error) {
  return QStringLiteral("記録のフォルダに書き込めないため、元に戻せません: %1 (%2)")
      .arg(folder_text(file), fs_reason(error));
}

UndoReport undo_batch(const std::string& id, const UndoLine& line) {
  UndoReport report;
  QString problem;
  std::optional<JournalBatch> batch = read_batch(id, &problem);
  if (!batch) {
    report.refused = problem.isEmpty()
                         ? QStringLiteral("記録が見つかりません: %1").arg(QString::fromStdString(id))
                         : QStringLiteral("記録を読めません: %1 (%2)").arg(QString::fromStdString(id), problem);
    return report;
  }
  JournalLock lock(batch->file);
  if (!lock.held()) {
    report.refused = QStringLiteral("この操作は実行中か、ほかで元に戻している最中です");
    return report;
  }
  if (!lock.writable()) {
    report.refused = journal_unwritable_text(batch->file, lock.write_error());
    return report;
  }
  // Read again under the lock: nothing may have changed it between the read and the lock.
  batch = read_batch(id, &problem);
  if (!batch) {
    report.refused = QStringLiteral("記録を読めません: %1 (%2)").arg(QString::fromStdString(id), problem);
    return report;
  }
  adopt_landed_steps(*batch);
  const UndoContext context{lock};
  if (batch->unreadable_records > 0) {
    const QString text = QStringLiteral("記録の %1 行は読めないため、その分は戻しません")
                             .arg(QString::number(batch->unreadable_records));
    if (line) line(text);
    report.failed += batch->unreadable_records;
    report.details.push_back(text);
  }
  for (auto step = batch->steps.rbegin(); step != batch->steps.rend(); ++step) {
    if (!step->done || step->undone) continue;
    const StepResult result =
        !step->flaw.isEmpty()
            ? skipped(*step, QStringLiteral("記録が正しくないため戻しません (%1)").arg(step->flaw))
        : step->action == StepAction::Copy ? undo_copy(*step, context)
                                           : undo_move(*step, context);
    if (line) line(result.line);
    if (!result.undone) {
      ++report.failed;
      report.details.push_back(result.line);
      continue;
    }
    ++report.undone;
    // Recorded as it happens: an undo cut short goes on from here the next time.
    lock.append(undone_record(step->number));
    if (step->action == StepAction::Trash) {
      report.restored.push_back(step->from);
    } else if (step->action != StepAction::Copy) {
      report.moved_back[step->to] = step->from;
    }
    if (step_hook()) step_hook()(step->number);
  }
  if (!batch->ended && !batch->reviewed) lock.append(reviewed_record());
  return report;
}

bool mark_batch_reviewed(const std::string& id) {
  const std::optional<JournalBatch> batch = read_batch(id);
  if (!batch) return false;
  JournalLock lock(batch->file);
  return lock.append(reviewed_record());
}

QString undo_summary_title(const UndoReport& report) {
  return report.undone > 0 ? QStringLiteral("完了") : QStringLiteral("元に戻せませんでした");
}

QString undo_summary(const UndoReport& report) {
  QString text = QStringLiteral("%1\n成功: %2件\n失敗: %3件")
                     .arg(report.undone > 0 ? QStringLiteral("元に戻しました")
                                            : QStringLiteral("何も元に戻せませんでした"),
                          QString::number(report.undone), QString::number(report.failed));
  if (report.details.empty()) return text;
  text += QStringLiteral("\n\n--- エラー詳細 ---\n");
  QStringList shown;
  for (std::size_t i = 0; i < report.details.size() && i < SHOWN_DETAILS; ++i) {
    shown << report.details[i];
  }
  text += shown.join(QLatin1Char('\n'));
  if (report.details.size() > SHOWN_DETAILS) {
    text += QStringLiteral("\n...他 %1件").arg(report.details.size() - SHOWN_DETAILS);
  }
  return text;
}

}  // namespace tandrel
