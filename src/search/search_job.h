#pragma once
// The search job that the search button and the CLI run on a worker thread: the refine branch or
// one engine call per folder, duplicate removal, and the finish lines. Widget-free.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// The first terminal line of every search, written when it starts.
inline constexpr const char* SEARCH_START_LINE = "V8.75 UIノンブロッキングプレビューを起動します...";

// Snapshot of the search form taken on the main thread when a search starts.
struct SearchJobRequest {
  bool refine = false;
  std::vector<std::string> folders;      // trimmed, empty ones dropped
  std::vector<std::string> refine_list;  // copy of the refine target's files; empty when none
  std::vector<std::string> keywords;     // trimmed; empty ones kept (the engine drops them)
  std::vector<std::string> exclusions;
  std::optional<double> size_min;
  std::optional<double> size_max;
  std::string start_date;                // passed on even when empty
  std::string end_date;
  bool sub_folders = true;
  std::string mode = "AND";
  std::string content_keyword;           // not on the form; the CLI's --content
};

struct SearchJobOutcome {
  std::vector<std::string> hits;
  std::vector<std::string> infos;
  double elapsed_seconds = 0.0;
  std::string scan_figure = "Unknown(FastMode)";
};

using TerminalCallback = std::function<void(const std::string& utf8_line)>;

// Returns no outcome when the stop flag was seen or the job failed; the terminal lines say which.
std::optional<SearchJobOutcome> run_search_job(const SearchJobRequest& request,
                                               const TerminalCallback& terminal,
                                               const std::atomic<bool>& stop_flag);

// `text` without surrounding blanks (space, tab, line breaks, form feed, vertical tab).
std::string trim_blanks(const std::string& text);

// A size entry's text as MB: trimmed; empty or not a decimal number gives no bound.
std::optional<double> parse_size_text(const std::string& text);

}  // namespace tandrel
