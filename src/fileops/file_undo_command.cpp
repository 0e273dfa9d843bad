/*
 * Keeps, for each window, a stack of journalled file-operation batches, and undoes them.
 * remember_window_batch pushes a batch id together with the info records of hits the operation
 * removed, and erases the window's entry when the window is destroyed. The window's undo action is
 * enabled exactly while its stack is non-empty. undo_file_operation reads the newest batch's
 * journal, asks, runs undo_batch and drops that batch. It then brings the rows back in line: rows
 * follow files renamed back, and restored files return as hits. review_interrupted_batches handles
 * batches the journal reports as interrupted: it reports each one in the terminal and asks a
 * single question about undoing all finished steps.
 */
#include "fileops/file_undo_command.h"

#include <QAction>
#include <QDateTime>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dialogs.h"
#include "core/path_names.h"
#include "core/terminal.h"
#include "fileops/journal_undo.h"
#include "fileops/path_text.h"
#include "fileops/window_renames.h"
#include "results/search_result_window.h"
#include "search/info_record.h"

namespace tandrel {
namespace {

// One remembered batch: its journal id, and the info records, keyed by path, of hits the operation
// took out of the list, so that restored files get them back.
struct WindowBatch {
  std::string id;
  std::unordered_map<std::string, std::string> removed_records;
};

// Batches by window, newest last. A window's entry leaves with the window.
std::unordered_map<const QWidget*, std::vector<WindowBatch>>& window_batches() {
  // Keyed by window address. The destroyed connection made in remember_window_batch erases the
  // entry, so a later window at the same address does not inherit stale batches.
  static std::unordered_map<const QWidget*, std::vector<WindowBatch>> batches;
  return batches;
}

void show_undo_state(QWidget* window) {
  // A widget that is not a result window has no undo action to update.
  auto* result_window = qobject_cast<SearchResultWindow*>(window);
  if (!result_window) return;
  if (QAction* action = result_window->command_action(ResultCommand::UndoFileOperation)) {
    action->setEnabled(window_has_batch_to_undo(window));
  }
}

QString count_text(std::size_t count) { return QString::number(static_cast<qulonglong>(count)); }

// Restored items come back as hits at the end of the list, with the record they had.
void add_restored_hits(SearchResultWindow& window, const std::vector<std::string>& restored,
                       const std::unordered_map<std::string, std::string>& records) {
  std::vector<std::string> files = window.matched_files();
  std::vector<std::string> infos = window.info_files();
  std::unordered_set<std::string> listed(files.begin(), files.end());
  // Oldest first, so that they stand in the order they had.
  std::vector<std::string> added;
  for (auto path = restored.rbegin(); path != restored.rend(); ++path) {
    // The set also drops paths that are already rows or that repeat in restored, so each path is
    // added once.
    if (listed.insert(*path).second) added.push_back(*path);
  }
  if (added.empty()) return;
  // Records stay paired with their paths: pad a short info list first.
  while (infos.size() < files.size()) infos.push_back(make_fallback_info_record(files[infos.size()]));
  // Inserting at each file's own index, rather than appending, keeps every new record beside its
  // path even when the info list was longer than the file list.
  std::size_t position = files.size();
  for (const std::string& path : added) {
    std::string record;
    if (const auto found = records.find(path); found != records.end()) {
      record = found->second;
    } else {
      struct stat st {};
      // A restored file without a kept record gets a fresh record from its current status, or the
      // fallback record when it cannot be examined.
      record = ::lstat(path.c_str(), &st) == 0 ? make_info_record(path, st)
                                               : make_fallback_info_record(path);
    }
    files.push_back(path);
    infos.insert(infos.begin() + static_cast<std::ptrdiff_t>(position++), std::move(record));
  }
  window.set_lists(std::move(files), std::move(infos));
  // The tree data is rebuilt after the lists are replaced, so it includes the added hits.
  window.rebuild_tree_data();
}

// The rows of files that went back to their old paths follow them; a moved file's row never
// left its old path.
void follow_moved_back(SearchResultWindow& window, const RenameMap& moved_back) {
  const std::unordered_set<std::string> listed(window.matched_files().begin(),
                                               window.matched_files().end());
  RenameMap renamed;
  // Each pair maps the current path to the path before; only pairs whose current path is a row are
  // passed on to rename_window_rows.
  for (const auto& [now, before] : moved_back) {
    if (listed.count(now) != 0) renamed.emplace(now, before);
  }
  rename_window_rows(window, renamed);
}

QString batch_time_text(const JournalBatch& batch) {
  // batch.time is in seconds since the epoch, shown in local time.
  return QDateTime::fromSecsSinceEpoch(batch.time).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

}  // namespace

BatchJournal::Unavailable journal_notice_to_terminal() {
  // Given to the journal as a callback, so that the reason a batch cannot be recorded appears in
  // the terminal.
  return [](const QString& reason) {
    write_to_terminal(
        QStringLiteral("元に戻すための記録を書けないため、この操作は元に戻せません: %1").arg(reason));
  };
}

void remember_window_batch(QWidget* window, const std::string& id,
                           std::unordered_map<std::string, std::string> removed_records) {
  // With no window there is nothing to keep the batch on, so it cannot be undone from the
  // interface.
  if (!window) return;
  auto& batches = window_batches();
  const auto [entry, added] = batches.try_emplace(window);
  // The destroyed connection is made only for a window's first batch, so each entry has exactly
  // one connection.
  if (added) {
    QObject::connect(window, &QObject::destroyed, [window] { window_batches().erase(window); });
  }
  entry->second.push_back({id, std::move(removed_records)});
  show_undo_state(window);
}

bool window_has_batch_to_undo(QWidget* window) {
  const auto found = window_batches().find(window);
  return found != window_batches().end() && !found->second.empty();
}

void undo_file_operation(SearchResultWindow& window) {
  auto found = window_batches().find(&window);
  if (found == window_batches().end() || found->second.empty()) {
    dialogs().information(&window, QStringLiteral("情報"),
                          QStringLiteral("元に戻せるファイル操作がありません。"));
    show_undo_state(&window);
    return;
  }
  // A copy, not a reference: the stack can change during the dialogs and the undo below.
  const WindowBatch batch = found->second.back();
  const std::optional<JournalBatch> journal = read_batch(batch.id);
  const std::size_t count = journal ? journal->undoable_steps() : 0;
  // A batch that cannot be read, or has no undoable step left, is dropped without asking.
  if (count == 0) {
    found->second.pop_back();
    show_undo_state(&window);
    dialogs().information(&window, QStringLiteral("情報"),
                          QStringLiteral("この操作は既に元に戻されています。"));
    return;
  }
  if (!dialogs().ask_yes_no(&window, QStringLiteral("確認"),
                            QStringLiteral("%1 件の操作を元に戻しますか？").arg(count_text(count)))) {
    // Declining leaves the batch on the stack for a later attempt.
    return;
  }
  write_to_terminal(QStringLiteral("--- ファイル操作を元に戻す開始 (%1件) ---").arg(count_text(count)));
  const UndoReport report =
      undo_batch(batch.id, [](const QString& line) { write_to_terminal(line); });
  // A refused undo keeps the batch remembered and leaves the rows untouched.
  if (report.refused) {
    write_to_terminal(*report.refused);
    dialogs().error(&window, QStringLiteral("エラー"), *report.refused);
    return;
  }
  // The window may have lost the batch meanwhile (a nested event loop); look it up again.
  found = window_batches().find(&window);
  if (found != window_batches().end()) {
    auto& list = found->second;
    // Removed by id rather than by popping the back, since the newest entry may be a different
    // batch by now.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const WindowBatch& b) { return b.id == batch.id; }),
               list.end());
  }
  show_undo_state(&window);
  if (!report.moved_back.empty() || !report.restored.empty()) {
    follow_moved_back(window, report.moved_back);
    add_restored_hits(window, report.restored, batch.removed_records);
    window.clear_history();
  }
  write_to_terminal(QStringLiteral("--- ファイル操作を元に戻す終了 (成功:%1, 失敗:%2) ---")
                        .arg(count_text(report.undone), count_text(report.failed)));
  dialogs().information(&window, undo_summary_title(report), undo_summary(report));
  window.update_status_bar();
}

void review_interrupted_batches(QWidget* parent) {
  std::vector<JournalBatch> found = interrupted_batches();
  if (found.empty()) return;
  std::size_t finished = 0;
  std::vector<JournalBatch> batches;
  for (JournalBatch& batch : found) {
    adopt_landed_steps(batch);
    bool writable = false;
    int error = 0;
    {
      // The lock lives only inside this scope, just long enough to find out whether the journal
      // can be written.
      const JournalLock probe(batch.file);
      writable = probe.writable();
      error = probe.write_error();
    }
    // Unwritable batches are left out of the list below, so they are neither counted, undone nor
    // marked reviewed.
    if (!writable) {
      // Nothing undone could be recorded, and no answer kept: told, never asked.
      write_to_terminal(QStringLiteral("前回のファイル操作が途中で終わっています: %1 (%2) 完了 %3件")
                            .arg(journal_kind_text(batch.kind), batch_time_text(batch),
                                 count_text(batch.done_steps())));
      write_to_terminal(QStringLiteral("  ") + journal_unwritable_text(batch.file, error));
      continue;
    }
    batches.push_back(std::move(batch));
  }
  for (const JournalBatch& batch : batches) {
    std::vector<const JournalStep*> cut_short;
    std::size_t not_started = 0;
    for (const JournalStep* step : batch.unfinished_steps()) {
      // A planned step whose file still stands untouched where it was never began.
      const bool untouched = step->source && identity_of(step->from) == step->source &&
                             (step->to.empty() || !identity_of(step->to));
      if (untouched) ++not_started;
      else cut_short.push_back(step);
    }
    write_to_terminal(
        QStringLiteral("前回のファイル操作が途中で終わっています: %1 (%2) 完了 %3件, 中断 %4件, 未着手 %5件")
            .arg(journal_kind_text(batch.kind), batch_time_text(batch), count_text(batch.done_steps()),
                 count_text(cut_short.size()), count_text(not_started)));
    for (const JournalStep* step : cut_short) {
      // A cut-short copy with something at its destination may have left a partial file there;
      // every other cut-short step is named by its source.
      if (step->action == StepAction::Copy && identity_of(step->to)) {
        write_to_terminal(
            QStringLiteral("  未完了のコピー (不完全な可能性があります): %1").arg(path_text(step->to)));
      } else {
        write_to_terminal(QStringLiteral("  未完了: %1").arg(path_text(step->from)));
      }
    }
    // Only undoable steps count toward the question, summed over all writable batches.
    finished += batch.undoable_steps();
  }
  // With nothing to undo no question is asked, and every probed batch is marked reviewed.
  if (finished == 0) {
    for (const JournalBatch& batch : batches) mark_batch_reviewed(batch.id);
    return;
  }
  const bool undo = dialogs().ask_yes_no(
      parent, QStringLiteral("確認"),
      QStringLiteral("前回、途中で終わったファイル操作があります。\n"
                     "完了した %1 件の操作を元に戻しますか？\n"
                     "(「いいえ」を選ぶと、そのまま残します)")
          .arg(count_text(finished)));
  if (!undo) {
    // Declining also marks the batches reviewed and leaves the files where they are.
    for (const JournalBatch& batch : batches) mark_batch_reviewed(batch.id);
    write_to_terminal(
        QStringLiteral("途中で終わった操作はそのまま残しました (tandrel-cli undo で後から戻せます)"));
    return;
  }
  UndoReport total;
  for (const JournalBatch& batch : batches) {
    const UndoReport report =
        undo_batch(batch.id, [](const QString& line) { write_to_terminal(line); });
    // A refused batch counts as one failure, with its reason as the detail, and the remaining
    // batches are still undone.
    if (report.refused) {
      ++total.failed;
      total.details.push_back(*report.refused);
      continue;
    }
    total.undone += report.undone;
    total.failed += report.failed;
    total.details.insert(total.details.end(), report.details.begin(), report.details.end());
  }
  write_to_terminal(QStringLiteral("--- ファイル操作を元に戻す終了 (成功:%1, 失敗:%2) ---")
                        .arg(count_text(total.undone), count_text(total.failed)));
  dialogs().information(parent, undo_summary_title(total), undo_summary(total));
}

}  // namespace tandrel
