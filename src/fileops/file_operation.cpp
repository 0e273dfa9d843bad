/*
 * Copies or moves a list of files into one folder the user chooses, never replacing anything
 * there. execute_file_operation asks for confirmation and for the folder through the shared
 * dialogs, then opens a BatchJournal and hands the files to transfer_files. transfer_files plans
 * each group of up to PLAN_GROUP steps in the journal before carrying any of them out. Each file
 * is then counted as done, skipped or failed, using lstat checks and the no-replace transfer
 * calls. The counts feed a closing terminal line and the summary box, and a finished journal batch
 * is attached to the window for undo.
 */
#include "fileops/file_operation.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

#include <cerrno>

#include "core/dialogs.h"
#include "core/path_names.h"
#include "core/terminal.h"
#include "fileops/file_transfer.h"
#include "fileops/file_undo_command.h"
#include "fileops/operation_journal.h"
#include "fileops/path_text.h"
#include "fileops/rename_names.h"

namespace tandrel {
namespace {

// The summary box shows at most this many error details; the rest are only counted.
constexpr std::size_t SHOWN_DETAILS = 5;

QString operation_word(bool copy) {
  return copy ? QStringLiteral("コピー") : QStringLiteral("移動");
}

QString count_text(std::size_t count) { return QString::number(static_cast<qulonglong>(count)); }

}  // namespace

FileOperationCounts transfer_files(const std::vector<std::string>& files, bool copy,
                                   const std::string& folder, BatchJournal* journal) {
  FileOperationCounts counts;
  // Each group's steps are journalled, and flushed once, before the first of them is done.
  std::vector<std::size_t> steps;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const std::string& path = files[index];
    // The file's position in its plan group, for example index PLAN_GROUP+2 uses steps[2] of the
    // second group; position 0 starts a new group.
    const std::size_t in_group = index % BatchJournal::PLAN_GROUP;
    if (journal && in_group == 0) {
      steps.clear();
      // Every file of the group is planned, including ones later found missing or skipped. Those
      // steps are marked abandoned, so each planned step ends as either done or abandoned.
      for (std::size_t i = index; i < files.size() && i < index + BatchJournal::PLAN_GROUP; ++i) {
        steps.push_back(journal->plan_step(copy ? StepAction::Copy : StepAction::Move, files[i],
                                           path_in_folder(folder, base_name(files[i]))));
      }
      journal->flush_plan();
    }
    // Only what is truly not there is "not found"; a hit that cannot be examined (no access,
    // a dangling link) goes on and fails with its own reason.
    struct stat st {};
    // An lstat failing with any other errno (EACCES, ELOOP) falls through to the transfer, which
    // reports the real reason.
    if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
      if (journal) journal->step_abandoned(steps[in_group]);
      counts.details.push_back(QStringLiteral("見つかりません: %1").arg(path_text(path)));
      ++counts.errors;
      continue;
    }
    const std::string_view name = base_name(path);
    const QString shown_name = path_text(name);
    const std::string destination = path_in_folder(folder, name);
    struct stat there {};
    // Not followed: a dangling link at the destination is something that exists there too.
    if (::lstat(destination.c_str(), &there) == 0) {
      if (journal) journal->step_abandoned(steps[in_group]);
      write_to_terminal(QStringLiteral("スキップ: %1").arg(shown_name));
      ++counts.skipped;
      continue;
    }
    // Without a journal this step index is never read.
    const std::size_t step = journal ? steps[in_group] : 0;
    const TransferResult result = copy ? copy_file_no_replace(path, destination)
                                       : move_file_no_replace(path, destination);
    switch (result.outcome) {
      case TransferResult::Outcome::Done:
        if (journal) journal->step_done(step, destination);
        write_to_terminal(QStringLiteral("%1完了: %2").arg(operation_word(copy), shown_name));
        ++counts.success;
        break;
      case TransferResult::Outcome::DestinationExists:
        if (journal) journal->step_abandoned(step);
        // Something appeared there after the check; it stays as it is.
        write_to_terminal(QStringLiteral("スキップ: %1").arg(shown_name));
        ++counts.skipped;
        break;
      case TransferResult::Outcome::Failed: {
        if (journal) journal->step_abandoned(step);
        const QString detail = QStringLiteral("エラー (%1): %2").arg(shown_name, result.reason);
        counts.details.push_back(detail);
        write_to_terminal(detail);
        ++counts.errors;
        break;
      }
    }
  }
  return counts;
}

QString file_operation_summary(const FileOperationCounts& counts) {
  QString text = QStringLiteral("処理完了\n成功: %1件\nスキップ: %2件\nエラー: %3件")
                     .arg(QString::number(counts.success), QString::number(counts.skipped),
                          QString::number(counts.errors));
  // With no failures the box shows only the three counts.
  if (counts.details.empty()) return text;
  text += QStringLiteral("\n\n--- エラー詳細 ---\n");
  QStringList shown;
  for (std::size_t i = 0; i < counts.details.size() && i < SHOWN_DETAILS; ++i) {
    shown << counts.details[i];
  }
  text += shown.join(QLatin1Char('\n'));
  if (counts.details.size() > SHOWN_DETAILS) {
    // For example, 8 details show the first five followed by "...他 3件".
    text += QStringLiteral("\n...他 %1件").arg(count_text(counts.details.size() - SHOWN_DETAILS));
  }
  return text;
}

void execute_file_operation(const std::vector<std::string>& files, const QString& operation_type,
                            QWidget* parent_window) {
  const bool copy = operation_type == QLatin1String("copy");
  const QString op = operation_word(copy);
  if (files.empty()) {
    dialogs().information(parent_window, QStringLiteral("情報"),
                          QStringLiteral("対象ファイルが選択されていません。"));
    return;
  }
  const QString count = count_text(files.size());
  if (!dialogs().ask_yes_no(parent_window, QStringLiteral("確認"),
                            QStringLiteral("選択された %1 件のファイルを%2しますか？").arg(count, op))) {
    return;
  }
  const std::optional<QString> folder =
      dialogs().choose_folder(parent_window, QStringLiteral("%1先のフォルダを選択してください").arg(op));
  // Cancelling the folder dialog, or an empty choice, ends the run before anything is journalled
  // or written to the terminal.
  if (!folder || folder->isEmpty()) return;

  write_to_terminal(
      QStringLiteral("--- ファイル%1開始 ---\n対象: %2件, 先: %3").arg(op, count, *folder));
  BatchJournal journal(copy ? JournalKind::Copy : JournalKind::Move, journal_notice_to_terminal());
  // The folder is turned into path bytes so that path_in_folder can join it with the byte paths of
  // the hits.
  const FileOperationCounts counts = transfer_files(files, copy, path_bytes(*folder), &journal);
  // Only when finish yields a batch id is the batch remembered for this window, which enables the
  // window's undo command.
  if (const std::optional<std::string> batch = journal.finish()) {
    remember_window_batch(parent_window, *batch);
  }
  write_to_terminal(QStringLiteral("--- ファイル%1終了 (成功:%2, 失敗:%3, スキップ:%4) ---")
                        .arg(op, QString::number(counts.success), QString::number(counts.errors),
                             QString::number(counts.skipped)));
  dialogs().information(parent_window, QStringLiteral("完了"), file_operation_summary(counts));
}

}  // namespace tandrel
