#pragma once
// The search controller: the search button's command, the stop question, the window limit, the
// search worker and the finish task that opens a result window.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "search/form_state.h"
#include "search/search_job.h"

class QWidget;

namespace tandrel {

class RefineTarget;

// What the controller needs of the main window. Main thread only. The object must live as long
// as `form_window()`: the finish task checks that widget before touching the form.
class SearchForm {
 public:
  virtual ~SearchForm() = default;
  // Owner of result windows and parent of the controller's message boxes.
  virtual QWidget* form_window() = 0;
  virtual FormState form_state() const = 0;
  // Clears the terminal pane at once, not through the task queue.
  virtual void clear_terminal() = 0;
  // "  STOP SEARCH  " on CLR_EXCL while searching, "  SEARCH EXECUTE  " on CLR_ACCENT at rest.
  virtual void show_searching(bool searching) = 0;
  virtual void set_status_text(const QString& text) = 0;
};

// Shared with the worker thread: true from a search's start until its worker finishes.
std::atomic<bool>& is_searching();
// Set by a confirmed stop and at shut-down; cleared when a search starts.
std::atomic<bool>& search_stop_event();

// Opens a result window for a finished search and returns it; the controller registers it.
// main.cpp installs the one that builds SearchResultWindow; tests install their own.
using ResultWindowFactory = std::function<RefineTarget*(
    QWidget* master, std::vector<std::string> matched_files, std::vector<std::string> info_files,
    std::optional<QString> total_count, std::optional<double> elapsed_time)>;
void set_result_window_factory(ResultWindowFactory factory);

// The job the worker runs; run_search_job unless a test installed another (nullptr restores it).
using SearchJobRunner = std::function<std::optional<SearchJobOutcome>(
    const SearchJobRequest&, const TerminalCallback&, const std::atomic<bool>&)>;
void set_search_job_runner(SearchJobRunner runner);

// The search button's command. Main thread.
void on_button_click(SearchForm& form);

// "前回の検索: 結果{n}件 ({seconds}秒)" with two decimals.
QString finished_search_status(std::size_t hit_count, double seconds);

}  // namespace tandrel
