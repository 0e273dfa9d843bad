#pragma once
// Sorting of a window's rows by a column's key, and the heading texts with their sort marks.
// Widget-free.

#include <optional>

#include <QString>

#include "results/result_columns.h"
#include "results/result_rows.h"

namespace tandrel {

inline const QString SORT_MARK_ASCENDING = QStringLiteral(" \u25B2");   // " ▲"
inline const QString SORT_MARK_DESCENDING = QStringLiteral(" \u25BC");  // " ▼"

// Stable in both directions; see ResultRows::sort for the key order.
inline void sort_rows(ResultRows& rows, ResultColumn column, bool descending) {
  rows.sort(column, descending);
}

// The heading of `column`: its plain text, plus " ▼" or " ▲" when it is the sorted column.
QString heading_text(ResultColumn column, std::optional<ResultColumn> sorted_column,
                     bool descending);

}  // namespace tandrel
