#pragma once
// The search form's values as plain data: what the main window shows, what the settings record
// stores and what a search request is taken from. Widget-free; main thread.

#include <array>

#include <QString>

namespace tandrel {

inline constexpr int FOLDER_ENTRY_COUNT = 5;
inline constexpr int KEYWORD_ENTRY_COUNT = 6;
inline constexpr int EXCLUDE_ENTRY_COUNT = 3;

struct FormState {
  std::array<QString, FOLDER_ENTRY_COUNT> folders;
  std::array<QString, KEYWORD_ENTRY_COUNT> keywords;
  std::array<QString, EXCLUDE_ENTRY_COUNT> exclusions;
  QString search_mode = QStringLiteral("AND");  // "AND" or "OR"
  QString start_date;
  QString end_date;
  QString size_max;  // "limit" in the settings record
  QString size_min;  // "limit_min"
  int subfolder = 1;  // 1 on, 0 off
  int refine_search = 0;

  bool operator==(const FormState&) const = default;
};

}  // namespace tandrel
