#include "search/search_files.h"

#include "core/path_names.h"
#include "search/content_match.h"
#include "search/content_queue.h"
#include "search/date_window.h"
#include "search/path_source.h"
#include "search/info_record.h"
#include "search/progress_text.h"
#include "search/status_reader.h"
#include "search/text_case.h"

#include <chrono>
#include <ctime>
#include <deque>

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

  // A path that passed every filter but the content test.
  struct Candidate {
    std::string path;
    struct stat status;
    bool have_status = false;
  };

  bool tests_content() const { return content_keyword_.has_value(); }
  const std::string& content_keyword() const { return *content_keyword_; }

  // One candidate through the filters, in their fixed order.
  void take(std::string_view path) {
    Candidate candidate;
    if (!take_until_content(path, candidate)) return;
    if (content_keyword_ && !check_content_match(candidate.path, *content_keyword_)) return;
    accept(std::move(candidate));
  }

  // The filters before the content test; false when one of them drops the path.
  bool take_until_content(std::string_view path, Candidate& candidate) {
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
      if (lowered_name_.find(exclusion) != std::string::npos) return false;
    }
    if (!keywords_.empty() && !names_match()) return false;

    candidate.path.assign(path);
    struct stat& status = candidate.status;
    if (size_test_ || date_test_ || content_keyword_) {
      if (!status_reader_.read(candidate.path, status)) {
        ++unreadable_;
        return false;
      }
      candidate.have_status = true;
      const double size_mb = double(status.st_size) / 1048576.0;
      if (request_.size_min && size_mb < *request_.size_min) return false;
      if (request_.size_max && size_mb > *request_.size_max) return false;
      if (date_test_) {
        const double mtime = seconds_of(status.st_mtim);
        if (mtime < window_.lower) return false;
        if (window_.upper && mtime > *window_.upper) return false;
      }
    }
    return true;
  }

  // A candidate that passed the content test too becomes a hit.
  void accept(Candidate&& candidate) {
    if (!candidate.have_status) {
      candidate.have_status = status_reader_.read(candidate.path, candidate.status);
    }
    result_.infos.push_back(candidate.have_status
                                ? make_info_record(candidate.path, candidate.status)
                                : make_fallback_info_record(candidate.path));
    result_.matched.push_back(std::move(candidate.path));
  }

  // Paths taken up to the content test whose test never ran.
  void forget_taken(size_t count) { scanned_ -= count; }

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

// The list with its content tests on a pool of threads, which read the next files while the
// answers are taken in list order.
void take_list_reading_ahead(Scan& scan, const std::vector<std::string>& list) {
  const size_t workers = ContentCheckQueue::default_workers();
  ContentCheckQueue queue(scan.content_keyword(), workers, 4 * workers);
  std::deque<Scan::Candidate> waiting;  // parallel to the queue
  auto take_answer = [&] {
    if (queue.pop()) scan.accept(std::move(waiting.front()));
    waiting.pop_front();
  };
  for (const auto& path : list) {
    if (scan.stop_requested()) {
      const size_t dropped = queue.drop_unstarted();
      waiting.resize(waiting.size() - dropped);
      scan.forget_taken(dropped);
      break;
    }
    Scan::Candidate candidate;
    if (!scan.take_until_content(path, candidate)) continue;
    queue.push(candidate.path);
    waiting.push_back(std::move(candidate));
    while (!waiting.empty() && (queue.full() || queue.front_ready())) take_answer();
  }
  while (!waiting.empty()) take_answer();
}

}  // namespace

SearchFilesResult search_files(const SearchFilesRequest& request) {
  Scan scan(request);  // a bad date text throws here, before anything starts

  if (request.input_file_list) {
    scan.send(list_start_line(request.input_file_list->size()));
    if (scan.tests_content()) {
      take_list_reading_ahead(scan, *request.input_file_list);
    } else {
      for (const auto& path : *request.input_file_list) {
        if (scan.stop_requested()) break;
        scan.take(path);
      }
    }
    scan.send_end_lines(0);
    return scan.take_result();
  }

  if (!request.folder || request.folder->empty()) return {};

  scan.send(FIND_START_LINE);
  // A mistyped folder, or one the file system refuses, would otherwise end like a folder
  // without hits.
  struct stat folder_status;
  const int folder_error = stat(request.folder->c_str(), &folder_status) == 0 ? 0 : errno;
  const bool folder_found = folder_error == 0 && S_ISDIR(folder_status.st_mode);
  auto source = make_path_source(request.stop_event, [&](const std::string& line) { scan.send(line); });
  std::string error;
  if (source->start(*request.folder, request.sub_folder, error)) {
    try {
      source->read_paths([&](std::string_view path) {
        if (scan.stop_requested()) {
          source->request_stop();
          return false;
        }
        scan.take(path);
        return true;
      });
    } catch (...) {
      source->request_stop();
      source->finish();
      throw;
    }
  } else {
    scan.send(command_error_line(error));
  }
  const int denied = source->finish();
  if (!folder_found) scan.send(start_folder_line(*request.folder, folder_error));
  scan.send_end_lines(denied);
  return scan.take_result();
}

}  // namespace tandrel
