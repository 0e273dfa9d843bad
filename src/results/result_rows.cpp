#include "results/result_rows.h"

#include <algorithm>
#include <string_view>

namespace tandrel {
namespace {

// Big-endian bytes [from, from + 8) of `text`, zero-padded: comparing these numbers compares
// those bytes in unsigned byte order.
std::uint64_t prefix_word(std::string_view text, std::size_t from) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = from + i;
    const unsigned char byte = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    word = (word << 8) | byte;
  }
  return word;
}

// The sort key's bytes; `scratch` holds keys that are computed rather than stored.
std::string_view key_bytes(const ResultRow& row, ResultColumn column, std::string& scratch) {
  switch (column) {
    case ResultColumn::Name: return row.name();
    case ResultColumn::Path: return row.path;
    case ResultColumn::Mtime: return row.mtime_val();
    case ResultColumn::Type: scratch = row.type(); return scratch;
    default: return {};
  }
}

// One entry per row: 24 key bytes from the current depth, how many of them the key has, and the
// row's previous display index (which settles ties, so the sort is stable).
struct TextEntry {
  std::uint64_t word[3];
  std::uint32_t length;
  std::uint32_t rank;
};
constexpr std::size_t WINDOW = 24;

class TextSorter {
 public:
  TextSorter(const std::vector<ResultRow>& store, const std::vector<std::uint32_t>& order,
             ResultColumn column, bool descending)
      : store_(store), order_(order), column_(column), descending_(descending) {}

  // Multi-key sort: sort by the 24 bytes at `depth`; groups still tied with keys that go on are
  // sorted again by their next 24 bytes. Each level reads each key once, so deep shared
  // prefixes (paths of one folder) cost no pointer chasing inside the comparisons.
  void sort(TextEntry* first, TextEntry* last, std::size_t depth) {
    std::string scratch;
    for (TextEntry* entry = first; entry != last; ++entry) {
      const std::string_view key = key_bytes(store_[order_[entry->rank]], column_, scratch);
      for (std::size_t k = 0; k < 3; ++k) entry->word[k] = prefix_word(key, depth + 8 * k);
      entry->length = static_cast<std::uint32_t>(
          std::min(key.size() > depth ? key.size() - depth : 0, WINDOW));
    }
    std::sort(first, last, [this](const TextEntry& a, const TextEntry& b) {
      const int order = compare(a, b);
      if (order != 0) return descending_ ? order > 0 : order < 0;
      return a.rank < b.rank;
    });
    for (TextEntry* group = first; group != last;) {
      TextEntry* end = group + 1;
      while (end != last && compare(*group, *end) == 0) ++end;
      if (end - group > 1 && group->length == WINDOW) sort(group, end, depth + WINDOW);
      group = end;
    }
  }

 private:
  // A shorter key ends in padding and sorts first among equal padded bytes.
  static int compare(const TextEntry& a, const TextEntry& b) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (a.word[k] != b.word[k]) return a.word[k] < b.word[k] ? -1 : 1;
    }
    if (a.length != b.length) return a.length < b.length ? -1 : 1;
    return 0;
  }

  const std::vector<ResultRow>& store_;
  const std::vector<std::uint32_t>& order_;
  ResultColumn column_;
  bool descending_;
};

}  // namespace

ResultRows::ResultRows(std::vector<ResultRow> rows) : store_(std::move(rows)) {
  order_.resize(store_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
}

std::vector<std::string> ResultRows::paths() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::uint32_t index : order_) out.push_back(store_[index].path);
  return out;
}

void ResultRows::sort(ResultColumn column, bool descending) {
  std::vector<std::uint32_t> sorted(order_.size());
  if (column == ResultColumn::Size) {
    struct Entry {
      double key;
      std::uint32_t rank;
    };
    std::vector<Entry> entries(order_.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i] = {store_[order_[i]].size_val, static_cast<std::uint32_t>(i)};
    }
    std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
      if (a.key != b.key) return descending ? b.key < a.key : a.key < b.key;
      return a.rank < b.rank;
    });
    for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = order_[entries[i].rank];
  } else if (column == ResultColumn::Name || column == ResultColumn::Path ||
             column == ResultColumn::Mtime || column == ResultColumn::Type) {
    std::vector<TextEntry> entries(order_.size());
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].rank = static_cast<std::uint32_t>(i);
    TextSorter(store_, order_, column, descending)
        .sort(entries.data(), entries.data() + entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = order_[entries[i].rank];
  } else {
    return;
  }
  order_ = std::move(sorted);
}

}  // namespace tandrel
