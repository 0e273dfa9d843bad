#pragma once
// The result table's columns, in display order. Widget-free.

#include <array>
#include <optional>

#include <QString>

namespace tandrel {

enum class ResultColumn { Check, Name, Path, Mtime, Type, Size, Count };

inline constexpr int RESULT_COLUMN_COUNT = static_cast<int>(ResultColumn::Count);

struct ResultColumnInfo {
  const char* key;      // "check", "name", ...
  const char* heading;  // UTF-8
  int width;
};

const ResultColumnInfo& column_info(ResultColumn column);
std::optional<ResultColumn> column_from_index(int index);

}  // namespace tandrel
