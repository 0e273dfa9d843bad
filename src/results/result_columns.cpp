/*
 * Holds each result column's key, UTF-8 heading and width in enum order, and maps a column or a
 * raw index to its entry.
 */
#include "results/result_columns.h"

namespace tandrel {
namespace {

constexpr std::array<ResultColumnInfo, RESULT_COLUMN_COUNT> COLUMNS{{
    {"check", "\u2611", 40},
    {"name", "名前", 250},
    {"path", "フルパス", 400},
    {"mtime", "更新日時", 150},
    {"type", "種類", 80},
    {"size", "サイズ", 100},
}};

}  // namespace

const ResultColumnInfo& column_info(ResultColumn column) {
  // The column must be below Count, because its enum value indexes the table directly.
  return COLUMNS[static_cast<std::size_t>(column)];
}

std::optional<ResultColumn> column_from_index(int index) {
  if (index < 0 || index >= RESULT_COLUMN_COUNT) return std::nullopt;
  return static_cast<ResultColumn>(index);
}

}  // namespace tandrel
