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

StepResult undo_copy(const JournalStep& step) {
  const std::optional<FileIdentity> now = identity_of(step.to);
  if (!now) return undone(QStringLiteral("コピーは既にありません: %1").arg(name_of(step.to)));
  if (*now != step.result) {
    return skipped(step, QStringLiteral("コピーが操作の後に変更されたため残しました"));
  }
  if (::unlink(step.to.c_str()) != 0) return skipped(step, fs_reason(errno));
  return undone(QStringLiteral("コピーを削除しました: %1").arg(name_of(step.to)));
}

// Whether the two files hold the same bytes, read in chunks.
bool same_contents(const std::string& a, const std::string& b) {
  const int in_a = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const int in_b = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  bool same = in_a >= 0 && in_b >= 0;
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

// A moved file back to `home`: a rename on one volume; across volumes a regular file is copied
// (exclusively created, flushed, never partial), the copy compared with the file, and only then
// the file deleted. Anything else (a symbolic link) moves as the forward move did.
TransferResult move_back(const std::string& now, const std::string& home) {
  TransferResult renamed = rename_no_replace(now, home);
  if (renamed.outcome != TransferResult::Outcome::Failed || renamed.error != EXDEV) return renamed;
  struct stat st {};
  if (::lstat(now.c_str(), &st) != 0) return {TransferResult::Outcome::Failed, fs_reason(errno), errno};
  if (!S_ISREG(st.st_mode)) return move_file_no_replace(now, home);
  TransferResult copied = copy_file_no_replace(now, home, true);
  if (copied.outcome != TransferResult::Outcome::Done) return copied;
  if (!same_contents(now, home)) {
    ::unlink(home.c_str());
    return {TransferResult::Outcome::Failed,
            QStringLiteral("コピーを読み直すと内容が違ったため戻しません"), 0};
  }
  if (::unlink(now.c_str()) != 0) {
    const int error = errno;
    return {TransferResult::Outcome::Failed,
            QStringLiteral("コピーは完了しましたが、移動先のファイルを削除できません (%1)")
                .arg(fs_reason(error)),
            error};
  }
  return {};
}

// A rename, a move (one volume or across volumes) or a trash step: the file goes back to its old
// path, never onto anything that stands there now.
StepResult undo_move(const JournalStep& step) {
  const std::optional<FileIdentity> now = identity_of(step.to);
  if (!now) {
    // An earlier undo cut short after this step's rename and before its record.
    if (identity_of(step.from) == step.result) {
      if (step.action == StepAction::Trash && !step.trash_info.empty()) {
        ::unlink(step.trash_info.c_str());
      }
      return undone(QStringLiteral("既に元の場所にあります: %1").arg(name_of(step.from)));
    }
    return skipped(step, QStringLiteral("見つかりません"));
  }
  if (*now != step.result) return skipped(step, changed_reason());
  if (identity_of(step.from)) return skipped(step, taken_reason());
  // A move back across volumes is a copy that is complete, flushed and read back before the
  // file it came from is deleted; a rename on one volume is a rename.
  const TransferResult result = step.action == StepAction::Move
                                    ? move_back(step.to, step.from)
                                    : rename_no_replace(step.to, step.from);
  switch (result.outcome) {
    case TransferResult::Outcome::DestinationExists: return skipped(step, taken_reason());
    case TransferResult::Outcome::Failed: return skipped(step, result.reason);
    case TransferResult::Outcome::Done: break;
  }
  switch (step.action) {
    case StepAction::Trash:
      if (!step.trash_info.empty()) ::unlink(step.trash_info.c_str());
      return undone(QStringLiteral("ゴミ箱から戻しました: %1").arg(name_of(step.from)));
    case StepAction::Move:
      return undone(QStringLiteral("元の場所へ戻しました: %1").arg(name_of(step.from)));
    default:
      return undone(
          QStringLiteral("元の名前に戻しました: %1 -> %2").arg(name_of(step.to), name_of(step.from)));
  }
}

}  // namespace

void set_undo_step_hook(std::function<void(std::size_t)> hook) { step_hook() = std::move(hook); }

UndoReport undo_batch(const std::string& id, const UndoLine& line) {
  UndoReport report;
  const std::optional<JournalBatch> batch = read_batch(id);
  if (!batch) {
    report.refused = QStringLiteral("記録が見つかりません: %1").arg(QString::fromStdString(id));
    return report;
  }
  JournalLock lock(batch->file);
  if (!lock.held()) {
    report.refused = QStringLiteral("この操作は実行中か、ほかで元に戻している最中です");
    return report;
  }
  for (auto step = batch->steps.rbegin(); step != batch->steps.rend(); ++step) {
    if (!step->done || step->undone) continue;
    const StepResult result = step->action == StepAction::Copy ? undo_copy(*step) : undo_move(*step);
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

QString undo_summary(const UndoReport& report) {
  QString text = QStringLiteral("元に戻しました\n成功: %1件\n失敗: %2件")
                     .arg(QString::number(report.undone), QString::number(report.failed));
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
