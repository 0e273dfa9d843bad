/*
 * Builds the status bar texts and applies a table selection to the rows' checked flags. Selections
 * are inclusive row ranges. normalize_ranges sorts, clips and merges them, so
 * apply_selection_marks can visit the previously checked and the selected rows once, count and sum
 * the selected ones, and report the changed rows as merged ranges.
 */
#include "results/result_status.h"

#include <algorithm>

namespace tandrel {

QString status_base_text(const std::optional<QString>& total_scan, std::optional<double> elapsed,
                         std::size_t hits) {
  // Elapsed time shows two decimals; for example, 1.5 becomes "1.50秒".
  const QString time = elapsed ? QString::number(*elapsed, 'f', 2) + QStringLiteral("秒")
                               : QStringLiteral("N/A");
  const QString hit_count = QString::number(static_cast<qulonglong>(hits));
  if (total_scan) {
    return QStringLiteral("   スキャン:%1件, ヒット:%2件, 時間:%3").arg(*total_scan, hit_count, time);
  }
  return QStringLiteral("   ヒット:%1件, 時間:%2").arg(hit_count, time);
}

QString selection_status_text(const QString& base, std::size_t count, double total_mb) {
  if (count == 0) return base;
  return base + QStringLiteral("   |   ★ 選択中: %1件 (合計 %2 MB)")
                    .arg(QString::number(static_cast<qulonglong>(count)),
                         QString::number(total_mb, 'f', 2));
}

RowRanges normalize_ranges(RowRanges ranges, std::size_t row_limit) {
  std::sort(ranges.begin(), ranges.end());
  RowRanges merged;
  for (auto [first, last] : ranges) {
    // Ranges that are inverted or start past the rows are dropped. For example, with 10 rows,
    // (3,5),(6,12) clips to (3,5),(6,9), and the two merge into (3,9) because adjacent ranges
    // join.
    if (first > last || first >= row_limit) continue;
    last = std::min(last, row_limit - 1);
    if (!merged.empty() && first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, last);
    } else {
      merged.emplace_back(first, last);
    }
  }
  return merged;
}

SelectionSummary apply_selection_marks(ResultRows& rows,
                                       const RowRanges& previously_checked,
                                       const RowRanges& selected) {
  SelectionSummary summary;
  RowRanges touched = previously_checked;
  touched.insert(touched.end(), selected.begin(), selected.end());
  touched = normalize_ranges(std::move(touched), rows.size());
  auto next_selected = selected.begin();
  for (const auto& [first, last] : touched) {
    for (std::size_t i = first; i <= last; ++i) {
      while (next_selected != selected.end() && next_selected->second < i) ++next_selected;
      const bool is_selected = next_selected != selected.end() && next_selected->first <= i;
      if (is_selected) {
        ++summary.count;
        summary.total_mb += rows[i].size_val;
      }
      // Rows that were only previously checked are unchecked here, and each changed row extends
      // the last range when it is adjacent.
      if (rows[i].checked == is_selected) continue;
      rows[i].checked = is_selected;
      if (!summary.changed.empty() && summary.changed.back().second + 1 == i) {
        summary.changed.back().second = i;
      } else {
        summary.changed.emplace_back(i, i);
      }
    }
  }
  return summary;
}

std::vector<std::string> target_files(std::vector<std::string> selected_in_table_order,
                                      const std::vector<std::string>& matched_files) {
  // With more than one selected path, those paths are the targets; one or none falls back to every
  // matched file.
  if (selected_in_table_order.size() > 1) return selected_in_table_order;
  return matched_files;
}

}  // namespace tandrel
