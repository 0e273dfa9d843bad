/*
 * Narrows a result window's list to the files whose content holds a keyword, and undoes such
 * narrowings. A run checks the keyword, gathers targets and may ask the user. A detached thread
 * then runs search_files and prepares the tree rows. That thread reaches the window only through
 * UI tasks that check a QPointer, so a closed or deleted window is skipped. Installing a result
 * first pushes the old list onto the window's history, which undo pops.
 */
#include "results/content_refinement.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialogs.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "results/result_commands.h"
#include "results/search_result_window.h"
#include "search/search_files.h"

namespace tandrel {
namespace {

using SharedList = std::shared_ptr<const std::vector<std::string>>;

// What a narrowing hands back to the main thread: the kept paths, their fresh records and the
// rows already prepared on the worker, so that installing them costs only the chunked fill.
struct Narrowing {
  SharedList files;
  SharedList infos;
  ResultRows rows;
};

// A window counts as gone when it was deleted, which leaves the QPointer null, or when it is
// closed but still alive.
bool is_open(const QPointer<SearchResultWindow>& window) { return window && !window->closed(); }

QString count_text(std::size_t count) { return QString::number(static_cast<qulonglong>(count)); }

// The targets as get_target_files gives them, but sharing the window's list instead of copying it
// when no multi-row selection narrows it.
SharedList target_list(const SearchResultWindow& window) {
  std::vector<std::string> selected = window.selected_paths();
  // Only a selection of two or more rows narrows the targets. With one or no selected row the
  // whole list is searched, shared rather than copied.
  if (selected.size() > 1) return std::make_shared<const std::vector<std::string>>(std::move(selected));
  return window.shared_matched_files();
}

void finish_narrowing(SearchResultWindow& window, const QString& keyword, Narrowing narrowing) {
  // An empty result leaves the list and history untouched. The status text is restored only if the
  // window survived the modal dialog.
  if (narrowing.files->empty()) {
    const QPointer<SearchResultWindow> guard(&window);
    dialogs().information(&window, QStringLiteral("結果"),
                          QStringLiteral("指定したキーワードを中身に含むファイルは見つかりませんでした。"));
    if (is_open(guard)) window.set_status_text(window.last_status_base());
    return;
  }
  const std::size_t count = narrowing.files->size();
  // The current list is saved before it is replaced, so that undo_content_search can bring it
  // back.
  window.push_history();
  window.set_undo_look(SearchResultWindow::UndoLook::Active);
  window.set_lists(std::move(narrowing.files), std::move(narrowing.infos));
  window.install_tree_data(std::move(narrowing.rows));
  window.setWindowTitle(
      QStringLiteral("Search Results (中身検索: %1) - %2 hits").arg(keyword, count_text(count)));
  window.update_status_bar(std::nullopt, 0.0);
  write_to_terminal(QStringLiteral("ファイル内検索完了: %1件ヒットしました。").arg(count_text(count)));
}

// Detached: a narrowing cannot be stopped and must not keep the process alive.
void start_narrowing(SearchResultWindow& window, const QString& keyword, SharedList targets) {
  std::thread([self = QPointer<SearchResultWindow>(&window), keyword, targets = std::move(targets)] {
    post_ui_task([self] {
      if (is_open(self)) self->set_status_text(QStringLiteral("ファイル内を検索中...お待ちください"));
    });
    write_to_terminal(QStringLiteral("ファイル内検索実行: %1 (対象 %2件)")
                          .arg(keyword, count_text(targets->size())));

    // Held through a shared_ptr so the posted task captures only a pointer, while finish_narrowing
    // moves the contents out of it.
    auto narrowing = std::make_shared<Narrowing>();
    QString failure;
    try {
      SearchFilesRequest request;
      request.keywords = std::vector<std::string>{};
      request.exclude_keywords = std::vector<std::string>{};
      request.content_keyword = keyword.toStdString();
      // Copies the targets into the request; the shared list is const and may still be the
      // window's own.
      request.input_file_list = *targets;
      SearchFilesResult found = search_files(request);
      narrowing->files = std::make_shared<const std::vector<std::string>>(std::move(found.matched));
      narrowing->infos = std::make_shared<const std::vector<std::string>>(std::move(found.infos));
      narrowing->rows = prepare_tree_data(narrowing->files, *narrowing->infos);
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    } catch (...) {
      failure = QStringLiteral("不明なエラー");
    }
    // Any exception ends the worker after the status text is restored on the UI thread, leaving
    // the list and history as they were.
    if (!failure.isNull()) {
      write_to_terminal(QStringLiteral("ファイル内検索中にエラー: %1").arg(failure));
      post_ui_task([self] {
        if (is_open(self)) self->set_status_text(self->last_status_base());
      });
      return;
    }
    post_ui_task([self, keyword, narrowing] {
      if (is_open(self)) finish_narrowing(*self, keyword, std::move(*narrowing));
    });
  }).detach();
}

}  // namespace

void run_content_search_on_results(SearchResultWindow& window) {
  const QString keyword = window.content_keyword().trimmed();
  if (keyword.isEmpty()) {
    dialogs().information(&window, QStringLiteral("情報"),
                          QStringLiteral("ファイル内容の検索キーワードを入力してください。"));
    return;
  }
  SharedList targets = target_list(window);
  if (targets->empty()) {
    dialogs().information(&window, QStringLiteral("情報"), QStringLiteral("対象ファイルが存在しません。"));
    return;
  }
  // At CONTENT_SEARCH_CONFIRM_THRESHOLD (100) targets or more the user must agree. The window may
  // close while the question is open, which the guard detects.
  if (targets->size() >= static_cast<std::size_t>(CONTENT_SEARCH_CONFIRM_THRESHOLD)) {
    const QPointer<SearchResultWindow> guard(&window);
    const bool go = dialogs().ask_yes_no(
        &window, QStringLiteral("中身検索の確認"),
        QStringLiteral("対象ファイルが %1 件あります。\n\nファイル内容の検索（テキストやOfficeファイルの"
                       "読み込み）には時間がかかる場合がありますが、実行しますか？")
            .arg(count_text(targets->size())));
    if (!go || !is_open(guard)) return;
  }
  start_narrowing(window, keyword, std::move(targets));
}

void undo_content_search(SearchResultWindow& window) {
  // Returns early when nothing is restored, leaving the title, status and tree alone.
  if (!window.restore_newest_history()) return;
  const std::size_t count = window.matched_files().size();
  window.rebuild_tree_data();
  window.setWindowTitle(
      QStringLiteral("Search Results (%1 hits) - %2").arg(count_text(count), clock_text()));
  window.set_status_text(window.last_status_base());
  write_to_terminal(
      QStringLiteral("中身検索を解除し、元のリスト(%1件)に戻しました。").arg(count_text(count)));
  // Once the last saved list is back, the undo button takes its emptied look and the keyword field
  // is cleared.
  if (window.history_stack().empty()) {
    window.set_undo_look(SearchResultWindow::UndoLook::Emptied);
    window.set_content_keyword(QString());
  }
}

void install_content_refinement_commands() {
  set_result_command_handler(ResultCommand::ContentRefine, run_content_search_on_results);
  set_result_command_handler(ResultCommand::Undo, undo_content_search);
}

}  // namespace tandrel
