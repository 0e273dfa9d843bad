#include "results/result_rows.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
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

  // The whole list: the prefix every key shares is skipped, and the first words are read in
  // storage order (rows and their strings lie in memory in that order) rather than display
  // order, which would jump around a large heap once the rows have been sorted.
  void sort_all(std::vector<TextEntry>& entries) {
    if (entries.empty()) return;
    std::string scratch, first_scratch;
    const std::string_view first = key_bytes(store_[0], column_, first_scratch);
    std::size_t shared = first.size();
    for (const ResultRow& row : store_) {
      const std::string_view key = key_bytes(row, column_, scratch);
      shared = std::min(shared, key.size());
      shared = static_cast<std::size_t>(
          std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(shared),
                        key.begin())
              .first -
          first.begin());
    }
    std::vector<std::uint32_t> rank_of(store_.size());
    for (std::size_t rank = 0; rank < order_.size(); ++rank) {
      rank_of[order_[rank]] = static_cast<std::uint32_t>(rank);
    }
    for (std::size_t index = 0; index < store_.size(); ++index) {
      TextEntry& entry = entries[rank_of[index]];
      entry.rank = rank_of[index];
      read_words(entry, key_bytes(store_[index], column_, scratch), shared);
    }
    sort_read(entries.data(), entries.data() + entries.size(), shared);
  }

 private:
  static void read_words(TextEntry& entry, std::string_view key, std::size_t depth) {
    for (std::size_t k = 0; k < 3; ++k) entry.word[k] = prefix_word(key, depth + 8 * k);
    entry.length =
        static_cast<std::uint32_t>(std::min(key.size() > depth ? key.size() - depth : 0, WINDOW));
  }

  // Multi-key sort of entries whose words hold the 24 bytes at `depth`: groups still tied with
  // keys that go on are sorted again by their next 24 bytes, so long shared prefixes (paths of
  // one folder) never make the comparisons chase pointers.
  void sort_read(TextEntry* first, TextEntry* last, std::size_t depth) {
    std::sort(first, last, [this](const TextEntry& a, const TextEntry& b) {
      const int order = compare(a, b);
      if (order != 0) return descending_ ? order > 0 : order < 0;
      return a.rank < b.rank;
    });
    std::string scratch;
    for (TextEntry* group = first; group != last;) {
      TextEntry* end = group + 1;
      while (end != last && compare(*group, *end) == 0) ++end;
      if (end - group > 1 && group->length == WINDOW) {
        for (TextEntry* entry = group; entry != end; ++entry) {
          read_words(*entry, key_bytes(store_[order_[entry->rank]], column_, scratch),
                     depth + WINDOW);
        }
        sort_read(group, end, depth + WINDOW);
      }
      group = end;
    }
  }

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

ResultRows::ResultRows(std::shared_ptr<const std::vector<std::string>> files,
                       std::vector<ResultRow> rows)
    : files_(std::move(files)), store_(std::move(rows)) {
  order_.resize(store_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
}

std::vector<std::string> ResultRows::paths() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::uint32_t index : order_) out.push_back(store_[index].path);
  return out;
}

void ResultRows::set_path(std::size_t display_index, std::string path) {
  const std::uint32_t index = order_.at(display_index);
  ResultRow& row = store_[index];
  auto renamed = std::make_shared<const RenamedPath>(RenamedPath{std::move(path), row.type()});
  // A row refers to its path, so it is made anew in its slot rather than assigned.
  ResultRow moved = make_renamed_row(*renamed, std::move(row));
  std::destroy_at(&row);
  std::construct_at(&row, std::move(moved));
  // Replacing the entry frees an earlier RenamedPath of this row only now that nothing uses it.
  renamed_[index] = std::move(renamed);
}

void ResultRows::move_to_end(std::size_t display_index) {
  if (display_index >= order_.size()) return;
  if (home_order_.empty()) home_order_ = order_;
  const auto at = order_.begin() + static_cast<std::ptrdiff_t>(display_index);
  std::rotate(at, at + 1, order_.end());
}

void ResultRows::restore_order() {
  if (home_order_.empty()) return;
  order_ = std::move(home_order_);
  home_order_.clear();
}

void ResultRows::remove(const std::vector<std::size_t>& display_indices) {
  std::vector<char> gone(store_.size(), 0);
  for (std::size_t display_index : display_indices) {
    if (display_index < order_.size()) gone[order_[display_index]] = 1;
  }
  constexpr std::uint32_t NONE = UINT32_MAX;
  std::vector<std::uint32_t> new_index(store_.size(), NONE);
  std::vector<ResultRow> kept;
  kept.reserve(store_.size());
  std::unordered_map<std::uint32_t, std::shared_ptr<const RenamedPath>> kept_renamed;
  for (std::size_t index = 0; index < store_.size(); ++index) {
    if (gone[index]) continue;
    new_index[index] = static_cast<std::uint32_t>(kept.size());
    if (store_[index].renamed) {
      kept_renamed.emplace(new_index[index], renamed_.at(static_cast<std::uint32_t>(index)));
    }
    kept.push_back(std::move(store_[index]));
  }
  const auto renumber = [&new_index](std::vector<std::uint32_t>& order) {
    std::size_t out = 0;
    for (const std::uint32_t index : order) {
      if (new_index[index] != NONE) order[out++] = new_index[index];
    }
    order.resize(out);
  };
  renumber(order_);
  renumber(home_order_);
  // The moved rows' new paths stay alive in kept_renamed until the old store is gone.
  store_ = std::move(kept);
  renamed_ = std::move(kept_renamed);
}

void ResultRows::sort(ResultColumn column, bool descending) {
  if (column == ResultColumn::Check || column == ResultColumn::Count) return;
  // Rows shown last after a rename sort from their own place.
  restore_order();
  std::vector<std::uint32_t> sorted(order_.size());
  if (column == ResultColumn::Size) {
    struct Entry {
      double key;
      std::uint32_t rank;
    };
    // Read in storage order, written at each row's display rank (see TextSorter::sort_all).
    std::vector<Entry> entries(order_.size());
    for (std::size_t rank = 0; rank < order_.size(); ++rank) {
      entries[rank].rank = static_cast<std::uint32_t>(rank);
    }
    std::vector<std::uint32_t> rank_of(store_.size());
    for (std::size_t rank = 0; rank < order_.size(); ++rank) {
      rank_of[order_[rank]] = static_cast<std::uint32_t>(rank);
    }
    for (std::size_t index = 0; index < store_.size(); ++index) {
      entries[rank_of[index]].key = store_[index].size_val;
    }
    std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
      if (a.key != b.key) return descending ? b.key < a.key : a.key < b.key;
      return a.rank < b.rank;
    });
    for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = order_[entries[i].rank];
  } else if (column == ResultColumn::Name || column == ResultColumn::Path ||
             column == ResultColumn::Mtime || column == ResultColumn::Type) {
    std::vector<TextEntry> entries(order_.size());
    TextSorter(store_, order_, column, descending).sort_all(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = order_[entries[i].rank];
  } else {
    return;
  }
  order_ = std::move(sorted);
}

}  // namespace tandrel
