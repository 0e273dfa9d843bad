/*
 * Builds and parses the one-line info record of a search hit, "ctime,mtime,size,path".
 * make_info_record formats both times through format_local_time, which loads the time zone once
 * per process and keeps the last formatted second per thread. It formats the size through
 * format_size_mb and falls back to the N/A form when either time cannot be formatted.
 * split_info_record takes a record apart at its first three commas, so commas inside the path stay
 * with the path.
 */
#include "search/info_record.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>

namespace tandrel {
namespace {

// Loads the time zone once per process: without it every localtime_r may re-read /etc/localtime.
void put_digits(char* out, int value, int width) {
  // Fills exactly `width` characters from the right, zero-padded, and drops any higher digits: 7
  // with width 2 gives "07".
  for (int i = width - 1; i >= 0; --i) {
    out[i] = char('0' + value % 10);
    value /= 10;
  }
}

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
  // The empty check stops a first call for second 0 from matching the starting value before
  // anything was formatted.
  if (!cached_text.empty() && cached_seconds == seconds) return cached_text;
  struct tm parts;
  if (!localtime_r(&seconds, &parts)) return std::nullopt;
  const int year = parts.tm_year + 1900;
  // put_digits writes only four digits for the year, so years outside 0..9999 give no value.
  if (year < 0 || year > 9999) return std::nullopt;
  // "%Y/%m/%d %H:%M:%S" by hand: printf is a measurable share of a million-hit search.
  char text[19];
  put_digits(text, year, 4);
  text[4] = '/';
  put_digits(text + 5, parts.tm_mon + 1, 2);
  text[7] = '/';
  put_digits(text + 8, parts.tm_mday, 2);
  text[10] = ' ';
  put_digits(text + 11, parts.tm_hour, 2);
  text[13] = ':';
  put_digits(text + 14, parts.tm_min, 2);
  text[16] = ':';
  put_digits(text + 17, parts.tm_sec, 2);
  cached_seconds = seconds;
  cached_text.assign(text, sizeof text);
  return cached_text;
}

std::string format_size_mb(long long bytes) {
  // Above max/25 the multiplication below would overflow, and negative sizes would break the digit
  // arithmetic, so both take the printf path instead.
  if (bytes < 0 || bytes > (std::numeric_limits<long long>::max() / 25)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", double(bytes) / 1048576.0);
    return buffer;
  }
  // Hundredths of a MB, rounded half to even like printf's "%.2f" of the exact quotient.
  const long long scaled = bytes * 25;  // bytes * 100 / 1048576 == bytes * 25 / 262144
  long long hundredths = scaled / 262144;
  const long long remainder = scaled % 262144;
  // Example: 1,572,864 bytes scale to 39,321,600, which divides to 150 with remainder 0 and gives
  // "1.50". A remainder of exactly half rounds to the even hundredth.
  if (remainder * 2 > 262144 || (remainder * 2 == 262144 && (hundredths & 1))) ++hundredths;
  std::string text = std::to_string(hundredths / 100);
  text += '.';
  text += char('0' + (hundredths % 100) / 10);
  text += char('0' + hundredths % 10);
  return text;
}

std::string make_info_record(std::string_view path, const struct stat& status) {
  const auto ctime_text = format_local_time(status.st_ctim.tv_sec);
  const auto mtime_text = format_local_time(status.st_mtim.tv_sec);
  if (!ctime_text || !mtime_text) return make_fallback_info_record(path);
  std::string record;
  // 48 covers two 19-character times, three commas and a short size.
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
  // With only two commas, the size runs to the end and the path stays empty.
  if (third == std::string_view::npos) {
    fields.size = record.substr(second + 1);
  } else {
    fields.size = record.substr(second + 1, third - second - 1);
    fields.path = record.substr(third + 1);
  }
  return fields;
}

}  // namespace tandrel
