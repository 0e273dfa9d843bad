#include "search/search_files.h"

#include "app/path_names.h"
#include "search/content_match.h"
#include "search/date_window.h"
#include "search/find_process.h"
#include "search/info_record.h"
#include "search/progress_text.h"
#include "search/status_reader.h"
#include "search/text_case.h"

#include <chrono>
#include <ctime>

#include <sys/stat.h>

namespace tandrel {
namespace {

// The coarse monotonic clock (a few milliseconds of resolution) costs a fraction of the precise
// one, which matters when it is read for each of a million names; progress needs only 0.5 s.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

std::vector<std::string> active_terms(const std::optional<std::vector<std::string>>& texts) {
  std::vector<std::string> terms;
  if (!texts) return terms;
  for (const auto& text : *texts) {
    if (!text.empty()) terms.push_back(to_lower_utf8(text));
  }
  return terms;
}

double seconds_of(const struct timespec& time) { return double(time.tv_sec) + time.tv_nsec / 1e9; }

// One call's filters and counters. Lives on the caller's thread for the length of the call.
class Scan {
 public:
  explicit Scan(const SearchFilesRequest& request)
      : request_(request),
        keywords_(active_terms(request.keywords)),
        exclusions_(active_terms(request.exclude_keywords)),
        any_keyword_(request.search_mode == "OR"),
        size_test_(request.size_min || request.size_max),
        date_test_(request.start_date || request.end_date),
        window_(make_date_window(request.start_date, request.end_date)),
        last_progress_(Clock::now()) {
    if (request.content_keyword && !request.content_keyword->empty()) {
      content_keyword_ = to_lower_utf8(*request.content_keyword);
    }
  }

  void send(const std::string& line) const {
    if (request_.progress_callback) request_.progress_callback(line);
  }

  bool stop_requested() const {
    return request_.stop_event && request_.stop_event->load(std::memory_order_relaxed);
  }

  // One candidate through the filters, in their fixed order.
  void take(std::string_view path) {
    ++scanned_;
    if (request_.progress_callback) {
      const auto now = Clock::now();
      if (now - last_progress_ >= std::chrono::milliseconds(500)) {
        send_progress();
        last_progress_ = now;
      }
    }

    lowered_name_.clear();
    append_lower_utf8(base_name(path), lowered_name_);
    for (const auto& exclusion : exclusions_) {
      if (lowered_name_.find(exclusion) != std::string::npos) return;
    }
    if (!keywords_.empty() && !names_match()) return;

    struct stat status;
    bool have_status = false;
    const std::string path_text(path);
    if (size_test_ || date_test_ || content_keyword_) {
      if (!status_reader_.read(path_text, status)) {
        ++unreadable_;
        return;
      }
      have_status = true;
      const double size_mb = double(status.st_size) / 1048576.0;
      if (request_.size_min && size_mb < *request_.size_min) return;
      if (request_.size_max && size_mb > *request_.size_max) return;
      if (date_test_) {
        const double mtime = seconds_of(status.st_mtim);
        if (mtime < window_.lower) return;
        if (window_.upper && mtime > *window_.upper) return;
      }
    }
    if (content_keyword_ && !check_content_match(path_text, *content_keyword_)) return;
    if (!have_status) have_status = status_reader_.read(path_text, status);

    result_.infos.push_back(have_status ? make_info_record(path, status)
                                        : make_fallback_info_record(path));
    result_.matched.push_back(path_text);
  }

  void send_progress() const { send(progress_line(scanned_, result_.matched.size())); }

  void send_end_lines(int denied) const {
    send_progress();
    if (denied > 0) send(denied_line(denied));
    if (unreadable_ > 0) send(unreadable_line(unreadable_));
    send(completion_line(result_.matched.size()));
  }

  SearchFilesResult take_result() { return std::move(result_); }

 private:
  bool names_match() const {
    if (any_keyword_) {
      for (const auto& keyword : keywords_) {
        if (lowered_name_.find(keyword) != std::string::npos) return true;
      }
      return false;
    }
    for (const auto& keyword : keywords_) {
      if (lowered_name_.find(keyword) == std::string::npos) return false;
    }
    return true;
  }

  const SearchFilesRequest& request_;
  const std::vector<std::string> keywords_;
  const std::vector<std::string> exclusions_;
  std::optional<std::string> content_keyword_;
  const bool any_keyword_;
  const bool size_test_;
  const bool date_test_;
  const DateWindow window_;
  Clock::time_point last_progress_;
  size_t scanned_ = 0;
  size_t unreadable_ = 0;
  std::string lowered_name_;
  StatusReader status_reader_;
  SearchFilesResult result_;
};

}  // namespace

SearchFilesResult search_files(const SearchFilesRequest& request) {
  Scan scan(request);  // a bad date text throws here, before anything starts

  if (request.input_file_list) {
    scan.send(list_start_line(request.input_file_list->size()));
    for (const auto& path : *request.input_file_list) {
      if (scan.stop_requested()) break;
      scan.take(path);
    }
    scan.send_end_lines(0);
    return scan.take_result();
  }

  if (!request.folder || request.folder->empty()) return {};

  scan.send(FIND_START_LINE);
  // A mistyped folder would otherwise end like a folder without hits.
  struct stat folder_status;
  const bool folder_found =
      stat(request.folder->c_str(), &folder_status) == 0 && S_ISDIR(folder_status.st_mode);
  FindProcess find;
  std::string error;
  if (find.start(*request.folder, request.sub_folder, error)) {
    try {
      find.read_paths([&](std::string_view path) {
        if (scan.stop_requested()) {
          find.request_stop();
          return false;
        }
        scan.take(path);
        return true;
      });
    } catch (...) {
      find.request_stop();
      find.finish();
      throw;
    }
  } else {
    scan.send(command_error_line(error));
  }
  const int denied = find.finish();
  if (!folder_found) scan.send(missing_folder_line(*request.folder));
  scan.send_end_lines(denied);
  return scan.take_result();
}

}  // namespace tandrel
