#pragma once
// The modification-date window of a search: local midnight of the first day up to 23:59:59 of
// the last day.

#include <optional>
#include <string>

namespace tandrel {

struct DateWindow {
  double lower = 0.0;            // seconds since the epoch
  std::optional<double> upper;   // none: no upper bound
};

// Reads "YYYY-M-D" (four-digit year; month and day with one or two digits). Throws SearchError
// with a readable message for any other non-empty text; an empty or absent text is no bound.
DateWindow make_date_window(const std::optional<std::string>& start_date,
                            const std::optional<std::string>& end_date);

}  // namespace tandrel
