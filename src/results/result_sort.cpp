#include "results/result_sort.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tandrel {
namespace {

// Stability comes from the position as the last key, which lets the faster unstable sort do the
// work. Rows are moved once, after the compact entries are sorted.
template <typename Entry>
void apply_order(std::vector<ResultRow>& rows, const std::vector<Entry>& entries) {
  std::vector<ResultRow> sorted;
  sorted.reserve(rows.size());
  for (const Entry& entry : entries) sorted.push_back(std::move(rows[entry.position]));
  rows = std::move(sorted);
}

void sort_by_size(std::vector<ResultRow>& rows, bool descending) {
  struct Entry {
    double key;
    std::uint32_t position;
  };
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    entries.push_back({rows[i].size_val, static_cast<std::uint32_t>(i)});
  }
  std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
    if (a.key != b.key) return descending ? b.key < a.key : a.key < b.key;
    return a.position < b.position;
  });
  apply_order(rows, entries);
}

// Big-endian bytes [from, from + 8) of `text`, zero-padded: comparing these numbers compares
// those bytes in code point (unsigned byte) order.
std::uint64_t prefix_word(std::string_view text, std::size_t from) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = from + i;
    const unsigned char byte = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    word = (word << 8) | byte;
  }
  return word;
}

// Text keys: the 16 bytes after the prefix every key shares are compared as two integers held in
// the entry; only ties read the rows' strings again. That keeps a million-row sort from chasing
// a pointer per comparison.
template <typename KeyOf>
void sort_by_text(std::vector<ResultRow>& rows, bool descending, KeyOf key_of) {
  struct Entry {
    std::uint64_t high, low;
    std::uint32_t position;
    std::uint32_t length;  // key length, capped; settles ties of short keys without the rows
  };
  if (rows.empty()) return;
  std::string_view first = key_of(rows.front());
  std::size_t shared = first.size();
  for (const ResultRow& row : rows) {
    const std::string_view key = key_of(row);
    shared = std::min(shared, key.size());
    shared = static_cast<std::size_t>(
        std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(shared),
                      key.begin())
            .first -
        first.begin());
  }
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = key_of(rows[i]);
    entries.push_back({prefix_word(key, shared), prefix_word(key, shared + 8),
                       static_cast<std::uint32_t>(i),
                       static_cast<std::uint32_t>(std::min<std::size_t>(key.size(), UINT32_MAX))});
  }
  const std::size_t held = shared + 16;  // keys no longer than this are wholly in the entry
  const auto less = [&](const Entry& a, const Entry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // Equal padded bytes: of two keys held wholly, the shorter one ends in padding and sorts first.
    if (a.length <= held && b.length <= held) return a.length < b.length;
    return key_of(rows[a.position]).substr(shared) < key_of(rows[b.position]).substr(shared);
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (descending ? less(b, a) : less(a, b)) return true;
    if (descending ? less(a, b) : less(b, a)) return false;
    return a.position < b.position;
  });
  apply_order(rows, entries);
}

}  // namespace

void sort_rows(std::vector<ResultRow>& rows, ResultColumn column, bool descending) {
  switch (column) {
    case ResultColumn::Name:
      sort_by_text(rows, descending, [](const ResultRow& r) { return r.name(); });
      break;
    case ResultColumn::Path:
      sort_by_text(rows, descending, [](const ResultRow& r) { return std::string_view(r.path); });
      break;
    case ResultColumn::Mtime:
      sort_by_text(rows, descending, [](const ResultRow& r) { return r.mtime_val(); });
      break;
    case ResultColumn::Type:
      sort_by_text(rows, descending, [](const ResultRow& r) { return std::string_view(r.type); });
      break;
    case ResultColumn::Size:
      sort_by_size(rows, descending);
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
