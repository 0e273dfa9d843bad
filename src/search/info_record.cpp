#include "search/info_record.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace tandrel {
namespace {

// Loads the time zone once per process: without it every localtime_r may re-read /etc/localtime.
void ensure_time_zone_loaded() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

}  // namespace

std::optional<std::string> format_local_time(time_t seconds) {
  ensure_time_zone_loaded();
  // The last formatted second, per thread: hits of one folder often share their times.
  thread_local time_t cached_seconds = 0;
  thread_local std::string cached_text;
  if (!cached_text.empty() && cached_seconds == seconds) return cached_text;
  struct tm parts;
  if (!localtime_r(&seconds, &parts)) return std::nullopt;
  char buffer[64];
  const int year = parts.tm_year + 1900;
  if (year < 0 || year > 9999) return std::nullopt;
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", year, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  cached_seconds = seconds;
  cached_text = buffer;
  return cached_text;
}

std::string format_size_mb(long long bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", double(bytes) / 1048576.0);
  return buffer;
}

std::string make_info_record(std::string_view path, const struct stat& status) {
  const auto ctime_text = format_local_time(status.st_ctim.tv_sec);
  const auto mtime_text = format_local_time(status.st_mtim.tv_sec);
  if (!ctime_text || !mtime_text) return make_fallback_info_record(path);
  std::string record;
  record.reserve(48 + path.size());
  record += *ctime_text;
  record += ',';
  record += *mtime_text;
  record += ',';
  record += format_size_mb(static_cast<long long>(status.st_size));
  record += ',';
  record += path;
  return record;
}

std::string make_fallback_info_record(std::string_view path) {
  std::string record = "N/A,N/A,0.00,";
  record += path;
  return record;
}

std::optional<InfoFields> split_info_record(std::string_view record) {
  const size_t first = record.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = record.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const size_t third = record.find(',', second + 1);
  InfoFields fields;
  fields.ctime = record.substr(0, first);
  fields.mtime = record.substr(first + 1, second - first - 1);
  if (third == std::string_view::npos) {
    fields.size = record.substr(second + 1);
  } else {
    fields.size = record.substr(second + 1, third - second - 1);
    fields.path = record.substr(third + 1);
  }
  return fields;
}

}  // namespace tandrel
