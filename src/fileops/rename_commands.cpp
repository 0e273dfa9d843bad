#include "fileops/rename_commands.h"

#include <sys/stat.h>

#include <cerrno>

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dialogs.h"
#include "core/path_names.h"
#include "core/terminal.h"
#include "fileops/file_transfer.h"
#include "fileops/file_undo_command.h"
#include "fileops/fs_reason.h"
#include "fileops/hit_list_edits.h"
#include "fileops/operation_journal.h"
#include "fileops/path_text.h"
#include "fileops/rename_names.h"
#include "fileops/sequential_rename_dialog.h"
#include "fileops/window_renames.h"
#include "results/search_result_window.h"

namespace tandrel {
namespace {

bool exists_at(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

QString count_text(std::size_t count) { return QString::number(static_cast<qulonglong>(count)); }

// The name without its extension, which a rename prompt selects: all of "notes", ".bashrc" and
// "..." (no extension), "photo" of "photo.JPG", and "archive.tar" of "archive.tar.gz" (only the
// last part counts, as everywhere else in the program).
std::string_view name_stem(std::string_view name) {
  return name.substr(0, name.size() - file_extension(name).size());
}

// One file of a batch: renamed, passed over (its name would not change), or failed.
enum class BatchStep { Renamed, PassedOver, Failed };

// A rename journalled as one step when `journal` is given.
TransferResult journalled_rename(const std::string& old_path, const std::string& new_path,
                                 BatchJournal* journal) {
  const std::size_t step = journal ? journal->begin_step(StepAction::Rename, old_path, new_path) : 0;
  TransferResult result = rename_no_replace(old_path, new_path);
  if (journal && result.outcome == TransferResult::Outcome::Done) journal->step_done(step, new_path);
  if (journal && result.outcome != TransferResult::Outcome::Done) journal->step_abandoned(step);
  return result;
}

// `step` is the journal's planned step of this rename (0 without a journal).
BatchStep rename_in_batch(const std::string& old_path, const std::string& new_path,
                          const std::string& new_name, BatchJournal* journal, std::size_t step) {
  if (new_path == old_path) return BatchStep::PassedOver;
  if (name_refusal(new_name)) return BatchStep::Failed;
  if (exists_at(new_path)) return BatchStep::Failed;
  if (rename_no_replace(old_path, new_path).outcome != TransferResult::Outcome::Done) {
    return BatchStep::Failed;
  }
  if (journal && step != 0) journal->step_done(step, new_path);
  return BatchStep::Renamed;
}

void apply_renames(SearchResultWindow& window, const RenameMap& renamed) {
  rename_window_rows(window, renamed);
}

void remember_batch(SearchResultWindow& window, BatchJournal& journal) {
  if (const std::optional<std::string> batch = journal.finish()) remember_window_batch(&window, *batch);
}

std::unordered_set<std::string> selected_set(const std::vector<std::string>& selected) {
  return {selected.begin(), selected.end()};
}

void write_success(std::string_view old_path, std::string_view new_path) {
  write_to_terminal(QStringLiteral("成功: %1 -> %2")
                        .arg(path_text(base_name(old_path)), path_text(base_name(new_path))));
}

// The renames of one batch run and their counts. The new names are all known before the first
// rename, so the journal takes their steps in groups.
struct BatchTally {
  explicit BatchTally(JournalKind kind) : journal(kind, journal_notice_to_terminal()) {}

  RenameMap renamed;
  std::size_t success = 0;
  std::size_t failures = 0;
  BatchJournal journal;
  std::vector<std::pair<std::string, std::string>> planned;  // old path, new name

  void add(const std::string& old_path, std::string new_name) {
    planned.emplace_back(old_path, std::move(new_name));
  }

  void run() {
    std::vector<std::size_t> steps;
    for (std::size_t index = 0; index < planned.size(); ++index) {
      const std::size_t in_group = index % BatchJournal::PLAN_GROUP;
      if (in_group == 0) {
        steps.clear();
        for (std::size_t i = index; i < planned.size() && i < index + BatchJournal::PLAN_GROUP; ++i) {
          const auto& [old_path, new_name] = planned[i];
          const std::string new_path = path_in_folder(folder_of(old_path), new_name);
          const bool renames = new_path != old_path && !name_refusal(new_name);
          steps.push_back(renames ? journal.plan_step(StepAction::Rename, old_path, new_path) : 0);
        }
        journal.flush_plan();
      }
      const auto& [old_path, new_name] = planned[index];
      std::string new_path = path_in_folder(folder_of(old_path), new_name);
      switch (rename_in_batch(old_path, new_path, new_name, &journal, steps[in_group])) {
        case BatchStep::Renamed:
          write_success(old_path, new_path);
          renamed.emplace(old_path, std::move(new_path));
          ++success;
          break;
        case BatchStep::PassedOver: break;
        case BatchStep::Failed:
          journal.step_abandoned(steps[in_group]);
          ++failures;
          break;
      }
    }
  }
};

}  // namespace

void rename_single_file(SearchResultWindow& window) {
  const std::vector<std::string> selected = window.selected_paths();
  if (selected.size() != 1) {
    dialogs().warning(&window, QStringLiteral("注意"),
                      QStringLiteral("個別リネームは1つのファイルのみ選択してください。"));
    return;
  }
  const std::string old_path = selected.front();
  // Not followed: a symbolic link whose target is gone can still be renamed.
  struct stat st {};
  if (::lstat(old_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    dialogs().error(&window, QStringLiteral("エラー"), QStringLiteral("ファイルが見つかりません。"));
    return;
  }
  const std::string_view old_name = base_name(old_path);
  const QString shown_old = path_text(old_name);
  // The entry holds the name with its undecodable bytes carried reversibly, so that an edit of
  // one part gives back every other byte as it was.
  const QString editable_old = editable_name_text(old_name);
  // A stem cut before an ASCII dot is a prefix of the editable text as well.
  const std::optional<QString> answer = dialogs().prompt_name(
      &window, QStringLiteral("名前の変更"),
      QStringLiteral("新しいファイル名を入力してください:\n(現在の名前: %1)").arg(shown_old),
      editable_old, editable_name_text(name_stem(old_name)).size());
  // The look-alike display text typed back is no edit either: renaming to it would give the file
  // other bytes that merely look the same.
  if (!answer || *answer == editable_old || *answer == shown_old) return;
  const std::string new_name = edited_name_bytes(*answer);
  if (new_name == old_name) return;
  const QString shown_new = path_text(new_name);
  if (const std::optional<QString> why = name_refusal(new_name)) {
    dialogs().error(&window, QStringLiteral("エラー"), *why + QStringLiteral("\n") + shown_new);
    return;
  }
  const std::string new_path = path_in_folder(folder_of(old_path), new_name);
  if (exists_at(new_path)) {
    dialogs().error(&window, QStringLiteral("エラー"),
                    QStringLiteral("同名のファイルが既に存在します:\n%1").arg(shown_new));
    return;
  }
  BatchJournal journal(JournalKind::Rename, journal_notice_to_terminal());
  const TransferResult result = journalled_rename(old_path, new_path, &journal);
  remember_batch(window, journal);
  if (result.outcome != TransferResult::Outcome::Done) {
    const QString reason = result.outcome == TransferResult::Outcome::DestinationExists
                               ? fs_reason(EEXIST)
                               : result.reason;
    dialogs().error(&window, QStringLiteral("リネーム失敗"),
                    QStringLiteral("エラーが発生しました:\n%1").arg(reason));
    return;
  }
  write_to_terminal(
      QStringLiteral("リネーム成功: %1 -> %2").arg(shown_old, path_text(new_name)));

  rename_window_rows(window, {{old_path, new_path}});
  const ResultRows& data = window.tree_data();
  for (std::size_t row = 0; row < data.size(); ++row) {
    if (data[row].path != new_path) continue;
    window.move_row_to_end(row);
    break;
  }
  window.clear_history();
}

void rename_selected_files_batch(SearchResultWindow& window) {
  const std::vector<std::string> selected = window.selected_paths();
  if (selected.empty()) {
    dialogs().information(&window, QStringLiteral("情報"),
                          QStringLiteral("ファイルが選択されていません。"));
    return;
  }
  const std::unordered_set<std::string> chosen = selected_set(selected);
  // In tree_data order; a row a single rename shows last counts at its own place.
  std::vector<std::string> targets;
  const ResultRows& rows = window.tree_data();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ResultRow& row = rows.row_in_home_order(i);
    if (chosen.count(row.path) != 0) targets.push_back(row.path);
  }
  const QString title = QStringLiteral("一括置換リネーム");
  const QString count = count_text(targets.size());
  const std::optional<QString> search = dialogs().prompt_text(
      &window, title,
      QStringLiteral("対象: %1件\n\nファイル名に含まれる「検索する文字列」を入力してください:")
          .arg(count),
      QString());
  if (!search) return;
  const std::optional<QString> replacement = dialogs().prompt_text(
      &window, title,
      QStringLiteral("「%1」を置き換える「新しい文字列」を入力してください（空欄で削除）:")
          .arg(*search),
      QString());
  if (!replacement) return;
  if (!dialogs().ask_yes_no(&window, QStringLiteral("確認"),
                            QStringLiteral("選択された %1 件を置換します。よろしいですか？").arg(count))) {
    return;
  }

  write_to_terminal(QStringLiteral("--- 一括置換リネーム開始 ---"));
  const std::string search_bytes = path_bytes(*search);
  const std::string replacement_bytes = path_bytes(*replacement);
  BatchTally tally(JournalKind::ReplaceRename);
  for (const std::string& old_path : targets) {
    const std::string_view name = base_name(old_path);
    if (!search_bytes.empty() && name.find(search_bytes) == std::string_view::npos) continue;
    tally.add(old_path, replace_in_name(name, search_bytes, replacement_bytes));
  }
  tally.run();
  apply_renames(window, tally.renamed);
  remember_batch(window, tally.journal);
  if (tally.success > 0) window.clear_history();
  dialogs().information(&window, QStringLiteral("完了"),
                        QStringLiteral("処理が完了しました。\n成功: %1件, 失敗: %2件")
                            .arg(count_text(tally.success), count_text(tally.failures)));
  window.populate_tree();
}

void rename_selected_files_sequential(SearchResultWindow& window) {
  const std::vector<std::string> selected = window.selected_paths();
  if (selected.empty()) {
    dialogs().information(&window, QStringLiteral("情報"),
                          QStringLiteral("ファイルが選択されていません。"));
    return;
  }
  const std::optional<SequentialRenameSettings> settings =
      ask_sequential_rename_settings(&window, selected.size());
  if (!settings) return;
  if (!dialogs().ask_yes_no(&window, QStringLiteral("確認"),
                            QStringLiteral("連番リネームを実行します。よろしいですか？"))) {
    return;
  }

  write_to_terminal(QStringLiteral("--- 一括連番リネーム開始 ---"));
  const std::unordered_set<std::string> chosen = selected_set(selected);
  const std::string base = path_bytes(settings->base_name);
  long long number = settings->start_number;
  BatchTally tally(JournalKind::NumberedRename);
  // The table shows tree_data in its order, so this visits the table's rows top to bottom.
  const ResultRows& data = window.tree_data();
  for (std::size_t row = 0; row < data.size(); ++row) {
    const std::string& old_path = data[row].path;
    if (chosen.count(old_path) == 0) continue;
    tally.add(old_path, numbered_name(base, number, settings->digit_count, base_name(old_path)));
    ++number;
  }
  tally.run();
  apply_renames(window, tally.renamed);
  remember_batch(window, tally.journal);
  dialogs().information(
      &window, QStringLiteral("完了"),
      QStringLiteral("成功: %1件, 失敗: %2件").arg(count_text(tally.success), count_text(tally.failures)));
  window.populate_tree();
  window.clear_history();
}

}  // namespace tandrel
