#pragma once
// The result window's status texts, its selection marks and its target-files rule. Widget-free.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "results/result_rows.h"

namespace tandrel {

// "   スキャン:{scan}件, ヒット:{hits}件, 時間:{time}" or, without a scan figure,
// "   ヒット:{hits}件, 時間:{time}"; time is "{seconds:.2f}秒" or "N/A".
QString status_base_text(const std::optional<QString>& total_scan, std::optional<double> elapsed,
                         std::size_t hits);

// The base text, or with a selection "{base}   |   ★ 選択中: {count}件 (合計 {total:.2f} MB)".
QString selection_status_text(const QString& base, std::size_t count, double total_mb);

// Row ranges [first, last], inclusive.
using RowRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// Sorted, disjoint, with touching ranges merged, and cut to rows below `row_limit`.
RowRanges normalize_ranges(RowRanges ranges, std::size_t row_limit);

struct SelectionSummary {
  std::size_t count = 0;
  double total_mb = 0.0;
  RowRanges changed;  // rows whose mark changed, so that only those cells are redrawn
};

// Brings `checked` in line with the selection and sums it. Only the rows of `previously_checked`
// and `selected` (both normalized) are visited, so a click in a million rows stays cheap; rows
// outside both must not be checked.
SelectionSummary apply_selection_marks(ResultRows& rows,
                                       const RowRanges& previously_checked,
                                       const RowRanges& selected);

// The rows a refine search, content refinement, list save or folder map act on: the selected
// paths (in table order) when more than one row is selected, otherwise the whole hit list in its
// stored order.
std::vector<std::string> target_files(std::vector<std::string> selected_in_table_order,
                                      const std::vector<std::string>& matched_files);

}  // namespace tandrel
