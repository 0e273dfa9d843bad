#include "results/result_status.h"

namespace tandrel {

QString status_base_text(const std::optional<QString>& total_scan, std::optional<double> elapsed,
                         std::size_t hits) {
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

SelectionSummary apply_selection_marks(std::vector<ResultRow>& rows,
                                       const std::vector<char>& selected) {
  SelectionSummary summary;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool is_selected = i < selected.size() && selected[i];
    if (is_selected) {
      ++summary.count;
      summary.total_mb += rows[i].size_val;
    }
    if (rows[i].checked == is_selected) continue;
    rows[i].checked = is_selected;
    if (!summary.changed.empty() && summary.changed.back().second + 1 == i) {
      summary.changed.back().second = i;
    } else {
      summary.changed.emplace_back(i, i);
    }
  }
  return summary;
}

std::vector<std::string> target_files(std::vector<std::string> selected_in_table_order,
                                      const std::vector<std::string>& matched_files) {
  if (selected_in_table_order.size() > 1) return selected_in_table_order;
  return matched_files;
}

}  // namespace tandrel
