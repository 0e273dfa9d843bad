/*
 * Sorts the gallery's items by name, time or size without comparing strings during the sort. A
 * GalleryItemList keeps every path in one NUL-separated buffer with offsets, plus an optional
 * status vector. Both are shared, so with_status adds statuses to a named list without copying the
 * names. Names get dense ranks once, when the list is built. sort turns each key into an unsigned
 * integer and radix-sorts a GalleryOrder, a permutation of item indices. The sort is stable, so an
 * earlier order survives among equal keys.
 */
#include "gallery/gallery_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <numeric>
#include <utility>

#include "core/path_names.h"

namespace tandrel {
namespace {

// position holds the item index the key belongs to; 32 bits bound the list's size.
template <typename Key>
struct Keyed {
  Key key;
  std::uint32_t position;
};

// A stable sort by key, least significant byte first; a byte that every key shares costs no pass.
template <typename Key>
void radix_sort(std::vector<Keyed<Key>>& keyed) {
  constexpr std::size_t BYTES = sizeof(Key);
  const std::size_t count = keyed.size();
  std::array<std::array<std::size_t, 256>, BYTES> histograms{};
  for (const Keyed<Key>& entry : keyed)
    for (std::size_t byte = 0; byte < BYTES; ++byte) ++histograms[byte][(entry.key >> (8 * byte)) & 0xFF];
  std::vector<Keyed<Key>> spare(count);
  for (std::size_t byte = 0; byte < BYTES; ++byte) {
    std::array<std::size_t, 256>& histogram = histograms[byte];
    // One bucket holding every key means they all share that byte. With name ranks under 256 as
    // 32-bit keys, only byte 0 is sorted.
    if (std::find(histogram.begin(), histogram.end(), count) != histogram.end()) continue;
    std::size_t offset = 0;
    // Counts become start offsets: counts 2, 0, 3 give offsets 0, 2, 2.
    for (std::size_t& bucket : histogram) offset += std::exchange(bucket, offset);
    // Scattering in the current order keeps the previous pass's order among equal bytes. That is
    // what lets the least-significant-first passes add up to a full sort.
    for (const Keyed<Key>& entry : keyed) spare[histogram[(entry.key >> (8 * byte)) & 0xFF]++] = entry;
    keyed.swap(spare);
  }
}

template <typename Key, typename KeyOf>
void sort_positions(GalleryOrder& order, const KeyOf& key_of) {
  std::vector<Keyed<Key>> keyed(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) keyed[i] = {key_of(order[i]), order[i]};
  radix_sort(keyed);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].position;
}

// Doubles in the order of their values as unsigned numbers: negative ones with every bit turned,
// others with the sign bit set. -0 is 0.
std::uint64_t ordered_bits(double value) {
  // -0.0 == 0 is true, so -0.0 becomes +0 and gets the same key.
  if (value == 0) value = 0;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  constexpr std::uint64_t SIGN = std::uint64_t(1) << 63;
  return (bits & SIGN) ? ~bits : bits | SIGN;
}

std::uint64_t ordered_bits(std::int64_t value) {
  // Flips the sign bit: INT64_MIN becomes 0, -1 becomes 2^63 - 1, and 0 becomes 2^63.
  return std::uint64_t(value) ^ (std::uint64_t(1) << 63);
}

}  // namespace

void GalleryItemList::Names::add(std::string_view path) {
  // Only the name's length is stored. name() reads it as the path's last name_length bytes.
  entries.push_back({text.size(), std::uint32_t(path.size()), std::uint32_t(base_name(path).size())});
  text.append(path);
  // The NUL lets read_gallery_status use a pointer into text as a C string.
  text.push_back('\0');
}

std::string_view GalleryItemList::Names::path(std::size_t index) const {
  const Entry& entry = entries[index];
  return std::string_view(text).substr(entry.start, entry.length);
}

std::string_view GalleryItemList::Names::name(std::size_t index) const {
  const Entry& entry = entries[index];
  return std::string_view(text).substr(entry.start + entry.length - entry.name_length, entry.name_length);
}

void GalleryItemList::Names::rank_names() {
  const std::size_t count = entries.size();
  std::vector<std::uint32_t> by_name(count);
  std::iota(by_name.begin(), by_name.end(), std::uint32_t(0));
  rank.assign(count, 0);
  if (count == 0) return;
  // by_name[0] keeps rank 0 from the assign. Each later name takes the previous rank, plus one
  // when it differs. So names b, a, b get ranks 1, 0, 1.
  const auto give_ranks = [&](const auto& equal) {
    std::uint32_t current = 0;
    for (std::size_t i = 1; i < count; ++i) {
      if (!equal(by_name[i - 1], by_name[i])) ++current;
      rank[by_name[i]] = current;
    }
  };
  // Well-formed UTF-8 orders by its bytes exactly as by its code points: when every name is such,
  // the names are compared as they are, with no key to build.
  if (std::all_of(by_name.begin(), by_name.end(), [this](std::uint32_t i) { return well_formed_utf8(name(i)); })) {
    // string_view compares chars as unsigned bytes, which for well-formed UTF-8 is code-point
    // order.
    const auto first = [this](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); };
    // A list already in order (names as a listing gives them) needs no sort.
    if (!std::is_sorted(by_name.begin(), by_name.end(), first)) std::sort(by_name.begin(), by_name.end(), first);
    give_ranks([this](std::uint32_t a, std::uint32_t b) { return name(a) == name(b); });
    return;
  }
  // Keys first: decoding inside the comparison would redo it n log n times.
  std::vector<std::u32string> keys(count);
  // Bytes outside well-formed UTF-8 become U+DC80..U+DCFF, so such names still get a place and a
  // distinct key.
  for (std::size_t i = 0; i < count; ++i) keys[i] = name_code_points(name(i));
  std::sort(by_name.begin(), by_name.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  give_ranks([&keys](std::uint32_t a, std::uint32_t b) { return keys[a] == keys[b]; });
}

GalleryItemList::GalleryItemList(std::shared_ptr<const Names> names,
                                 std::shared_ptr<const std::vector<GalleryFileStatus>> status)
    : names_(std::move(names)), status_(std::move(status)) {}

GalleryItemList::GalleryItemList(const std::vector<GalleryItem>& items) {
  auto names = std::make_shared<Names>();
  auto status = std::make_shared<std::vector<GalleryFileStatus>>();
  names->entries.reserve(items.size());
  status->reserve(items.size());
  for (const GalleryItem& item : items) {
    names->add(item.path);
    status->push_back({item.mtime, item.size});
  }
  names->rank_names();
  names_ = std::move(names);
  status_ = std::move(status);
}

std::shared_ptr<const GalleryItemList> GalleryItemList::named(const std::vector<std::string>& paths) {
  auto names = std::make_shared<Names>();
  std::size_t bytes = 0;
  // Each path takes its bytes plus a NUL, so the buffer is reserved once at its final size.
  for (const std::string& path : paths) bytes += path.size() + 1;
  names->text.reserve(bytes);
  names->entries.reserve(paths.size());
  for (const std::string& path : paths) names->add(path);
  names->rank_names();
  // This list has no status: sort keys time and size as 0, and operator[] reports 0 for both.
  return std::shared_ptr<const GalleryItemList>(new GalleryItemList(std::move(names), nullptr));
}

std::shared_ptr<const GalleryItemList> GalleryItemList::with_status() const {
  auto status = std::make_shared<std::vector<GalleryFileStatus>>(size());
  const Names& names = *names_;
  read_gallery_status(
      size(), [&names](std::size_t i) { return names.text.data() + names.entries[i].start; }, status->data());
  return std::shared_ptr<const GalleryItemList>(new GalleryItemList(names_, std::move(status)));
}

std::shared_ptr<const GalleryItemList> GalleryItemList::read(const std::vector<std::string>& paths) {
  return named(paths)->with_status();
}

std::string_view GalleryItemList::path(std::size_t index) const { return names_->path(index); }

std::string_view GalleryItemList::name(std::size_t index) const { return names_->name(index); }

GalleryItem GalleryItemList::operator[](std::size_t index) const {
  const GalleryFileStatus status = status_ ? (*status_)[index] : GalleryFileStatus{};
  return {std::string(path(index)), std::string(name(index)), status.mtime, status.size};
}

GalleryOrder GalleryItemList::opening_order() const {
  GalleryOrder order(size());
  std::iota(order.begin(), order.end(), std::uint32_t(0));
  return order;
}

void GalleryItemList::sort(GalleryOrder& order, GallerySortKey key, bool descending) const {
  // XOR with all ones reverses unsigned order. Ties still keep their previous order rather than
  // being reversed.
  const std::uint64_t flip = descending ? ~std::uint64_t(0) : 0;
  const auto key_of = [this, key, flip](std::uint32_t item) {
    std::uint64_t value = 0;
    switch (key) {
      case GallerySortKey::Name: value = names_->rank[item]; break;
      case GallerySortKey::Mtime: value = status_ ? ordered_bits((*status_)[item].mtime) : 0; break;
      case GallerySortKey::Size: value = status_ ? ordered_bits((*status_)[item].size) : 0; break;
    }
    return value ^ flip;
  };
  std::uint64_t lowest = ~std::uint64_t(0), highest = 0, previous = 0;
  bool in_order = true;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint64_t value = key_of(order[i]);
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    // One pass finds the key range and whether the order is already sorted; equal neighbours count
    // as in order.
    in_order = in_order && (i == 0 || previous <= value);
    previous = value;
  }
  // The common second sort: already in order, and a stable sort would leave it as it is.
  if (in_order) return;
  // Keys that span less than 2^32 (names' ranks, sizes under 4 GB) are sorted as 32-bit
  // distances from the lowest: half the memory to fill, half the passes.
  if (highest - lowest <= std::numeric_limits<std::uint32_t>::max()) {
    // flip is applied before lowest is found, so the distance is never negative. Sizes 100 to 5000
    // give distances 0 to 4900, so at most two byte passes run.
    sort_positions<std::uint32_t>(order, [&](std::uint32_t item) { return std::uint32_t(key_of(item) - lowest); });
  } else {
    sort_positions<std::uint64_t>(order, key_of);
  }
}

void sort_gallery_items(std::vector<GalleryItem>& items, GallerySortKey key, bool descending) {
  // The list copies every path, so the items can be moved out afterwards.
  const GalleryItemList list(items);
  GalleryOrder order = list.opening_order();
  list.sort(order, key, descending);
  std::vector<GalleryItem> sorted;
  sorted.reserve(items.size());
  // order holds item indices, so each item is moved once into its sorted place.
  for (const std::uint32_t position : order) sorted.push_back(std::move(items[position]));
  items = std::move(sorted);
}

}  // namespace tandrel
