#pragma once
// Stable sorting of result rows by a column's sort key, and the heading texts with their sort
// marks. Widget-free.

#include <optional>
#include <vector>

#include <QString>

#include "results/result_columns.h"
#include "results/result_row.h"

namespace tandrel {

inline const QString SORT_MARK_ASCENDING = QStringLiteral(" \u25B2");   // " ▲"
inline const QString SORT_MARK_DESCENDING = QStringLiteral(" \u25BC");  // " ▼"

// Text keys compare by code point (byte order of UTF-8, case-sensitive), the size by value.
// Stable in both directions: rows with equal keys keep their relative order. The check column
// has no key and leaves the rows as they are.
void sort_rows(std::vector<ResultRow>& rows, ResultColumn column, bool descending);

// The heading of `column`: its plain text, plus " ▼" or " ▲" when it is the sorted column.
QString heading_text(ResultColumn column, std::optional<ResultColumn> sorted_column,
                     bool descending);

}  // namespace tandrel
