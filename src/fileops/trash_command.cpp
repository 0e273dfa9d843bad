/*
 * Runs a result window's trash and copy-paths commands. move_to_trash checks that a trash exists,
 * asks for confirmation, then hands each selected path to trash_path. It journals the steps in
 * groups of PLAN_GROUP, flushed before the first of each group runs. Once the loop ends it
 * registers the finished batch with the window for undo. It then strips the trashed paths from the
 * rows and both hit lists in one pass. trash_path uses the function installed by
 * set_trash_function when one is set, else the desktop trash. copy_paths_to_clipboard puts the
 * selected paths, one per line, on the clipboard.
 */
#include "fileops/trash_command.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/capabilities.h"
#include "core/dialogs.h"
#include "core/path_names.h"
#include "core/terminal.h"
#include "fileops/file_undo_command.h"
#include "fileops/hit_list_edits.h"
#include "fileops/operation_journal.h"
#include "fileops/path_text.h"
#include "platform/desktop_services.h"
#include "results/search_result_window.h"

namespace tandrel {
namespace {

// A function-local static, built on first use and empty until set_trash_function stores something;
// while empty, trash_path falls through to the desktop trash.
TrashFunction& installed_trash() {
  static TrashFunction trash;
  return trash;
}

// Decimal text of a count for the messages below; the cast picks QString::number's unsigned 64-bit
// overload for any size_t.
QString count_text(std::size_t count) { return QString::number(static_cast<qulonglong>(count)); }

}  // namespace

// Moving in an empty function makes installed_trash() test false again, which restores the desktop
// trash.
void set_trash_function(TrashFunction trash) { installed_trash() = std::move(trash); }

bool trash_path(const std::string& path, QString* reason, TrashedItem* where) {
  if (installed_trash()) return installed_trash()(path, reason, where);
  return tandrel::move_to_trash(path, reason, where);
}

void move_to_trash(SearchResultWindow& window) {
  // Checked before the selection, so a missing trash is reported even when nothing is selected.
  if (!capabilities().trash_available) {
    dialogs().error(&window, QStringLiteral("エラー"),
                    QStringLiteral("ゴミ箱へ移動するにはゴミ箱機能が必要ですが、利用できません。"));
    return;
  }
  const std::vector<std::string> paths = window.selected_paths();
  if (paths.empty()) {
    dialogs().information(&window, QStringLiteral("情報"),
                          QStringLiteral("対象ファイルが選択されていません。"));
    return;
  }
  const QString count = count_text(paths.size());
  // A refusal returns before anything is journalled or written to the terminal.
  if (!dialogs().ask_yes_no_warning(
          &window, QStringLiteral("確認"),
          QStringLiteral("選択された %1 件をゴミ箱へ移動しますか？").arg(count))) {
    return;
  }

  write_to_terminal(QStringLiteral("--- ゴミ箱へ移動開始 (%1件) ---").arg(count));
  // Only paths actually moved go here; the undo records, row removal and hit-list rebuild below
  // all filter by this set, so a failed path stays in the window.
  std::unordered_set<std::string> trashed;
  std::size_t failures = 0;
  BatchJournal journal(JournalKind::Trash, journal_notice_to_terminal());
  // Each group's steps are journalled, and flushed once, before the first of them is done.
  std::vector<std::size_t> steps;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    const std::string& path = paths[index];
    // Position inside the current group: with a group size of 4, say, index 0 plans paths 0 to 3
    // and index 4 plans paths 4 to 7.
    const std::size_t in_group = index % BatchJournal::PLAN_GROUP;
    if (in_group == 0) {
      steps.clear();
      // Stops at the end of paths, so the last group may be shorter; in_group still indexes within
      // it because index never reaches paths.size().
      for (std::size_t i = index; i < paths.size() && i < index + BatchJournal::PLAN_GROUP; ++i) {
        steps.push_back(journal.plan_step(StepAction::Trash, paths[i], {}));
      }
      journal.flush_plan();
    }
    const std::size_t step = steps[in_group];
    const QString name = path_text(base_name(path));
    QString reason;
    TrashedItem where;
    if (trash_path(path, &reason, &where)) {
      // A trash that does not tell where the item went leaves nothing to undo.
      if (!where.file.empty()) journal.trash_done(step, where.file, where.info);
      else journal.step_abandoned(step);
      write_to_terminal(QStringLiteral("ゴミ箱へ移動: %1").arg(name));
      trashed.insert(path);
    } else {
      // A failed move abandons its planned step, so the journal does not hold it as done.
      journal.step_abandoned(step);
      write_to_terminal(QStringLiteral("移動失敗 (%1): %2").arg(name, reason));
      ++failures;
    }
  }
  write_to_terminal(QStringLiteral("--- ゴミ箱へ移動終了 (成功:%1, 失敗:%2) ---")
                        .arg(count_text(trashed.size()), count_text(failures)));

  // Undo is registered only when finish() yields a batch; each trashed hit's info entry is paired
  // with it by position, up to the shorter of the two lists.
  if (const std::optional<std::string> batch = journal.finish()) {
    // The records of the trashed hits, for the rows that an undo brings back.
    std::unordered_map<std::string, std::string> records;
    const std::vector<std::string>& files = window.matched_files();
    const std::vector<std::string>& infos = window.info_files();
    for (std::size_t i = 0; i < files.size() && i < infos.size(); ++i) {
      if (trashed.count(files[i]) != 0) records.emplace(files[i], infos[i]);
    }
    remember_window_batch(&window, *batch, std::move(records));
  }
  if (!trashed.empty()) {
    // Nothing can look at the window during the run, so the lists change once, here.
    std::vector<std::size_t> rows;
    rows.reserve(trashed.size());
    const ResultRows& data = window.tree_data();
    // Rows are collected in ascending order of their index in tree_data.
    for (std::size_t row = 0; row < data.size(); ++row) {
      if (trashed.count(data[row].path) != 0) rows.push_back(row);
    }
    window.remove_rows(rows);
    HitLists kept = without_paths(window.matched_files(), window.info_files(), trashed);
    window.set_lists(std::move(kept.files), std::move(kept.infos));
    window.clear_history();
  }
  // Both counts are reported, even when every move failed.
  dialogs().information(&window, QStringLiteral("完了"),
                        QStringLiteral("処理が完了しました。\n成功: %1件, 失敗: %2件")
                            .arg(count_text(trashed.size()), count_text(failures)));
  window.update_status_bar();
}

void copy_paths_to_clipboard(SearchResultWindow& window) {
  const std::vector<std::string> paths = window.selected_paths();
  if (paths.empty()) {
    dialogs().information(&window, QStringLiteral("情報"),
                          QStringLiteral("ファイルが選択されていません。"));
    return;
  }
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(paths.size()));
  // One line per selected path in selection order, joined with '\n' and no trailing newline.
  for (const std::string& path : paths) lines << path_text(path);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(lines.join(QLatin1Char('\n')));
  dialogs().information(&window, QStringLiteral("完了"),
                        QStringLiteral("%1件のパスをクリップボードにコピーしました。")
                            .arg(count_text(paths.size())));
}

}  // namespace tandrel
