#pragma once
// The scan-and-filter engine: turns one search request into a hit list with info records.
// Runs entirely on the caller's thread and touches no widget. Paths are byte strings end to end.

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel {

using ProgressCallback = std::function<void(const std::string& utf8_line)>;

struct SearchFilesRequest {
  std::optional<std::string> folder;                         // folder mode; ignored in list mode
  std::optional<std::vector<std::string>> keywords;          // empty texts are dropped
  std::optional<std::vector<std::string>> exclude_keywords;  // empty texts are dropped
  std::optional<std::string> content_keyword;                // empty counts as none
  std::optional<double> size_min;                            // MB
  std::optional<double> size_max;                            // MB
  std::optional<std::string> start_date;                     // "%Y-%m-%d"; given-but-empty still turns the date test on
  std::optional<std::string> end_date;
  bool sub_folder = true;
  std::string search_mode = "OR";                            // "OR", anything else means all keywords
  std::optional<std::vector<std::string>> input_file_list;   // list mode when given, even empty
  ProgressCallback progress_callback;
  const std::atomic<bool>* stop_event = nullptr;             // read once per candidate
};

struct SearchFilesResult {
  std::vector<std::string> matched;  // hit list in source order
  std::vector<std::string> infos;    // info records, parallel to `matched`
};

// Thrown before anything is scanned when a date text cannot be read.
class SearchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

SearchFilesResult search_files(const SearchFilesRequest& request);

}  // namespace tandrel
