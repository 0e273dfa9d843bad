/*
 * Builds a column heading from its UTF-8 text, adding the sort mark only to the sorted column.
 */
#include "results/result_sort.h"

namespace tandrel {

QString heading_text(ResultColumn column, std::optional<ResultColumn> sorted_column,
                     bool descending) {
  QString text = QString::fromUtf8(column_info(column).heading);
  if (sorted_column == column) text += descending ? SORT_MARK_DESCENDING : SORT_MARK_ASCENDING;
  return text;
}

}  // namespace tandrel
