#include "results/result_sort.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tandrel {
namespace {

// Sorting (key, position) pairs and then moving each row once is several times faster than
// sorting the rows themselves, whose strings would be moved at every merge pass.
template <typename Key, typename KeyOf>
void sort_by_key(std::vector<ResultRow>& rows, bool descending, KeyOf key_of) {
  struct Entry {
    Key key;
    std::uint32_t position;
  };
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    entries.push_back({key_of(rows[i]), static_cast<std::uint32_t>(i)});
  }
  if (descending) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return b.key < a.key; });
  } else {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
  }
  std::vector<ResultRow> sorted;
  sorted.reserve(rows.size());
  for (const Entry& entry : entries) sorted.push_back(std::move(rows[entry.position]));
  rows = std::move(sorted);
}

}  // namespace

void sort_rows(std::vector<ResultRow>& rows, ResultColumn column, bool descending) {
  // string_view's operator< compares char_traits<char>, i.e. unsigned bytes: code point order
  // for UTF-8.
  switch (column) {
    case ResultColumn::Name:
      sort_by_key<std::string_view>(rows, descending, [](const ResultRow& r) { return r.name(); });
      break;
    case ResultColumn::Path:
      sort_by_key<std::string_view>(rows, descending,
                                    [](const ResultRow& r) { return std::string_view(r.path); });
      break;
    case ResultColumn::Mtime:
      sort_by_key<std::string_view>(rows, descending,
                                    [](const ResultRow& r) { return r.mtime_val(); });
      break;
    case ResultColumn::Type:
      sort_by_key<std::string_view>(rows, descending,
                                    [](const ResultRow& r) { return std::string_view(r.type); });
      break;
    case ResultColumn::Size:
      sort_by_key<double>(rows, descending, [](const ResultRow& r) { return r.size_val; });
      break;
    case ResultColumn::Check:
    case ResultColumn::Count:
      break;
  }
}

QString heading_text(ResultColumn column, std::optional<ResultColumn> sorted_column,
                     bool descending) {
  QString text = QString::fromUtf8(column_info(column).heading);
  if (sorted_column == column) text += descending ? SORT_MARK_DESCENDING : SORT_MARK_ASCENDING;
  return text;
}

}  // namespace tandrel
