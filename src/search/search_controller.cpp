#include "search/search_controller.h"

#include "core/constants.h"
#include "core/dialogs.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "search/controller_request.h"
#include "search/window_registry.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <mutex>
#include <thread>

namespace tandrel {
namespace {

// Main thread only: installed at start-up or by tests, read when a search starts or finishes.
ResultWindowFactory& window_factory() {
  static ResultWindowFactory factory;
  return factory;
}

SearchJobRunner& job_runner() {
  static SearchJobRunner runner;
  return runner;
}

// Orders a confirmed stop against the worker's finish: a stop either reaches a running search or
// does nothing at all.
std::mutex& finish_mutex() {
  static std::mutex mutex;
  return mutex;
}

void ask_to_stop(SearchForm& form) {
  if (!dialogs().ask_yes_no(form.form_window(), QStringLiteral("停止確認"),
                            QStringLiteral("実行中の検索を停止しますか？")))
    return;
  std::lock_guard lock(finish_mutex());
  // The search may have finished while the question was open.
  if (!is_searching()) return;
  // Posted before the flag is set, so the worker's own stop line always follows it.
  write_to_terminal(QStringLiteral("停止リクエストを送信しました..."));
  search_stop_event() = true;
}

// Main thread, through the task queue. `form` is alive while `window` is.
void finish_search(QPointer<QWidget> window, SearchForm* form,
                   std::optional<SearchJobOutcome> outcome) {
  if (!window) return;
  // Back to rest, unless a click in the moment between the worker's end and this task has
  // already started the next search: the button then keeps offering to stop that one.
  form->show_searching(is_searching());
  if (!outcome) return;
  if (!window_factory()) {
    write_to_terminal(QStringLiteral("結果ウィンドウを開けません。"));
    return;
  }
  const std::size_t hit_count = outcome->hits.size();
  const double seconds = outcome->elapsed_seconds;
  RefineTarget* result_window =
      window_factory()(window, std::move(outcome->hits), std::move(outcome->infos),
                       QString::fromStdString(outcome->scan_figure), seconds);
  if (!result_window) return;
  result_windows().push_back(result_window);
  set_active_window(result_window);
  form->set_status_text(finished_search_status(hit_count, seconds));
}

// Worker thread: never touches a widget; reaches the window through the task queue only.
void run_search_worker(SearchJobRequest request, SearchJobRunner runner, QPointer<QWidget> window,
                       SearchForm* form) {
  std::optional<SearchJobOutcome> outcome;
  const TerminalCallback terminal = [](const std::string& line) { write_to_terminal(line); };
  try {
    outcome = runner ? runner(request, terminal, search_stop_event())
                     : run_search_job(request, terminal, search_stop_event());
  } catch (const std::exception& e) {
    write_to_terminal(QStringLiteral("スレッドエラー: ") + QString::fromUtf8(e.what()));
    outcome.reset();
  } catch (...) {
    write_to_terminal(QStringLiteral("スレッドエラー: 不明なエラー"));
    outcome.reset();
  }
  {
    std::lock_guard lock(finish_mutex());
    // A stop confirmed after the job had already finished has nothing left to stop.
    if (outcome) search_stop_event() = false;
    is_searching() = false;
  }
  post_ui_task([window, form, outcome = std::move(outcome)]() mutable {
    finish_search(window, form, std::move(outcome));
  });
}

}  // namespace

std::atomic<bool>& is_searching() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& search_stop_event() {
  static std::atomic<bool> flag{false};
  return flag;
}

void set_result_window_factory(ResultWindowFactory factory) {
  window_factory() = std::move(factory);
}

void set_search_job_runner(SearchJobRunner runner) { job_runner() = std::move(runner); }

QString finished_search_status(std::size_t hit_count, double seconds) {
  return QStringLiteral("前回の検索: 結果%1件 (%2秒)")
      .arg(hit_count)
      .arg(QString::number(seconds, 'f', 2));
}

void on_button_click(SearchForm& form) {
  if (is_searching()) {
    ask_to_stop(form);
    return;
  }
  if (result_windows().size() >= std::size_t(MAX_RESULT_WINDOWS)) {
    dialogs().warning(form.form_window(), QStringLiteral("ウィンドウ数制限"),
                      QStringLiteral("検索結果ウィンドウが上限（%1つ）に達しています。")
                          .arg(MAX_RESULT_WINDOWS));
    return;
  }
  is_searching() = true;
  search_stop_event() = false;
  form.show_searching(true);

  form.clear_terminal();
  write_to_terminal(std::string_view(SEARCH_START_LINE));

  SearchJobRequest request = make_search_request(form.form_state(), current_active_window());
  // Detached: shut-down ends the process without waiting for a running search.
  std::thread(run_search_worker, std::move(request), job_runner(),
              QPointer<QWidget>(form.form_window()), &form)
      .detach();
}

}  // namespace tandrel
