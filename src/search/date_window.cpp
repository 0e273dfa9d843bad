/*
 * Turns "YYYY-M-D" texts into the bounds of a DateWindow: read_number takes the digits, the
 * calendar check rejects impossible days, and mktime gives that day's local midnight.
 */
#include "search/date_window.h"

#include "search/search_files.h"

#include <cctype>
#include <ctime>

namespace tandrel {
namespace {

// Digits [pos, pos+min..max) as a number, advancing pos.
bool read_number(const std::string& text, size_t& pos, size_t min_digits, size_t max_digits,
                 int& value) {
  size_t digits = 0;
  value = 0;
  // Stops at the first non-digit or after max_digits, so "2024-3-05" reads the month "3" with one
  // digit.
  while (pos < text.size() && digits < max_digits &&
         std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits >= min_digits;
}

// 1900 is not a leap year; 2000 is.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

double local_midnight(const std::string& text) {
  size_t pos = 0;
  int year = 0, month = 0, day = 0;
  // The && chain stops at the first failure; pos++ consumes the dash, and pos == size rejects
  // trailing text: in "2024-03-051" the day reads "05" and the "1" is left over.
  const bool shaped = read_number(text, pos, 4, 4, year) && pos < text.size() &&
                      text[pos++] == '-' && read_number(text, pos, 1, 2, month) &&
                      pos < text.size() && text[pos++] == '-' &&
                      read_number(text, pos, 1, 2, day) && pos == text.size();
  static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool valid = shaped && year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
                     day <= month_days[month - 1] + ((month == 2 && is_leap(year)) ? 1 : 0);
  if (!valid) {
    throw SearchError("日付を読めません: '" + text + "'（YYYY-MM-DD の形式で入力してください）");
  }
  struct tm parts {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_isdst = -1;  // let the zone decide whether that midnight is summer time
  const time_t seconds = mktime(&parts);
  return double(seconds);
}

}  // namespace

DateWindow make_date_window(const std::optional<std::string>& start_date,
                            const std::optional<std::string>& end_date) {
  DateWindow window;
  // With no start date, lower stays 0.0.
  if (start_date && !start_date->empty()) window.lower = local_midnight(*start_date);
  // 86399 is 24 × 3600 − 1, so the upper bound is the end day's last second.
  if (end_date && !end_date->empty()) window.upper = local_midnight(*end_date) + 86399.0;
  return window;
}

}  // namespace tandrel
