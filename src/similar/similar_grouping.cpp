#include "similar/similar_grouping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace tandrel {
namespace {

int distance(std::uint64_t a, std::uint64_t b) { return std::popcount(a ^ b); }

// Union-find with path halving; the smaller index is the root, so a group's root is its first.
class Groups final {
 public:
  explicit Groups(std::size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), std::uint32_t(0));
  }
  std::uint32_t root(std::uint32_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void join(std::uint32_t a, std::uint32_t b) {
    a = root(a), b = root(b);
    if (a == b) return;
    if (a > b) std::swap(a, b);
    parent_[b] = a;
  }

 private:
  std::vector<std::uint32_t> parent_;
};

struct Part {
  int shift = 0;
  int bits = 0;
  int radius = 0;  // how far this part's values are searched; -1: not searched
  std::uint32_t value(std::uint64_t hash) const {
    return std::uint32_t((hash >> shift) & ((std::uint64_t(1) << bits) - 1));
  }
};

// Two hashes within t = m*q + a bits (0 <= a < m) differ by at most q bits in one of the first
// a+1 of m parts, or by at most q-1 bits in one of the others: else the parts would sum to more
// than t. The widest parts get the larger radius, since their buckets are the smallest.
std::vector<Part> split(int parts, int threshold) {
  std::vector<Part> out;
  int shift = 0;
  for (int i = 0; i < parts; ++i) {
    const int bits = (64 - shift) / (parts - i);
    out.push_back({shift, bits, 0});
    shift += bits;
  }
  const int q = threshold / parts, wide = threshold % parts + 1;
  for (int i = 0; i < parts; ++i) out[parts - 1 - i].radius = i < wide ? q : q - 1;
  return out;
}

double values_within(int bits, int radius) {
  double total = 0, choose = 1;
  for (int k = 0; k <= radius && k <= bits; ++k) {
    total += choose;
    choose = choose * (bits - k) / (k + 1);
  }
  return total;
}

// The number of parts that makes the least work for uniform hashes: every bucket holding
// pictures visits its near buckets (a visit costs about as much as sixteen comparisons, in
// measurements), and every pair of pictures in near buckets is compared; parts of at most 16
// bits keep each offset table within 256 KiB.
int best_part_count(std::size_t count, int threshold) {
  int best = 4;
  double best_cost = INFINITY;
  const double pictures = double(std::max<std::size_t>(count, 1));
  for (int parts = 4; parts <= 16; ++parts) {
    double cost = 0;
    for (const Part& part : split(parts, threshold)) {
      if (part.radius < 0) continue;
      const double near = values_within(part.bits, part.radius);
      const double values = std::ldexp(1.0, part.bits);
      const double filled = values * -std::expm1(-pictures / values);
      cost += values + 16 * filled * near + pictures * pictures * near / values;
    }
    if (cost < best_cost) best_cost = cost, best = parts;
  }
  return best;
}

// The XOR masks of every value within `radius` bits in the low `bits` bits, nearest first.
std::vector<std::uint32_t> masks_within(int bits, int radius) {
  std::vector<std::uint32_t> masks{0};
  for (std::size_t from = 0, k = 1; int(k) <= radius; ++k) {
    const std::size_t to = masks.size();
    for (std::size_t m = from; m < to; ++m) {
      // Extend each mask of k-1 bits by one bit above its highest, so each set comes once.
      const int low = masks[m] == 0 ? 0 : std::bit_width(masks[m]);
      for (int bit = low; bit < bits; ++bit) masks.push_back(masks[m] | (std::uint32_t(1) << bit));
    }
    from = to;
  }
  return masks;
}

// One part's buckets: the pictures whose part has value v are ids[offsets[v] .. offsets[v+1]),
// their hashes beside them in hashes, so that most candidates are refused without a cache miss
// on their fingerprint.
struct PartIndex {
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint64_t> hashes;
};

// The pictures by one part of their DCT hash, or of their mirrored DCT hash.
PartIndex index_part(const std::vector<PictureFingerprint>& prints, Part part, bool mirrored) {
  PartIndex index;
  index.offsets.assign((std::size_t(1) << part.bits) + 1, 0);
  auto hash = [&](std::uint32_t i) { return mirrored ? prints[i].mirrored_dct : prints[i].dct; };
  for (std::uint32_t i = 0; i < prints.size(); ++i) ++index.offsets[part.value(hash(i)) + 1];
  std::partial_sum(index.offsets.begin(), index.offsets.end(), index.offsets.begin());
  index.ids.resize(prints.size());
  index.hashes.resize(prints.size());
  std::vector<std::uint32_t> next(index.offsets.begin(), index.offsets.end() - 1);
  for (std::uint32_t i = 0; i < prints.size(); ++i) {
    const std::uint32_t at = next[part.value(hash(i))]++;
    index.ids[at] = i;
    index.hashes[at] = hash(i);
  }
  return index;
}

struct Search {
  const std::vector<PictureFingerprint>& prints;
  const PartIndex& index;    // by the DCT hash
  const PartIndex& queries;  // by the probing hash: the index itself, or by the mirrored hash
  const std::vector<std::uint32_t>& masks;        // by their highest bit, 0 first
  const std::vector<std::uint32_t>& mask_starts;  // masks[mask_starts[w]..] are w bits wide
  SimilarityThreshold threshold;
  Groups& groups;
};

[[gnu::always_inline]] inline void check(const Search& s, std::uint32_t i, std::uint32_t j) {
  if (i != j && fingerprints_match(s.prints[i], s.prints[j], s.threshold)) s.groups.join(i, j);
}

// Every query of one bucket against every picture of another.
[[gnu::always_inline]] inline void compare_buckets(const Search& s, std::uint32_t query_from,
                                                   std::uint32_t query_to, std::uint32_t bucket) {
  for (std::uint32_t at = s.index.offsets[bucket], end = s.index.offsets[bucket + 1]; at != end; ++at) {
    const std::uint64_t hash = s.index.hashes[at];
    for (std::uint32_t q = query_from; q != query_to; ++q)
      if (std::popcount(hash ^ s.queries.hashes[q]) <= s.threshold.dct) check(s, s.queries.ids[q], s.index.ids[at]);
  }
}

// Joins every pair that one part's search finds, a bucket of queries at a time: the queries
// that share a value share their probes, and the buckets are visited in order, so the index
// stays in cache. A pair alike as they are is looked at once, from the larger of its two
// values. A mirrored pair is found from the one whose mirrored hash is near the other's; a
// pair that matches only through the other one's mirrored hashes, from the other one.
template <bool Mirrored>
[[gnu::always_inline]] inline void search_part(const Search& s) {
  const std::uint32_t values = std::uint32_t(s.index.offsets.size() - 1);
  for (std::uint32_t value = 0; value < values; ++value) {
    const std::uint32_t from = s.queries.offsets[value], to = s.queries.offsets[value + 1];
    if (from == to) continue;
    if (Mirrored) {
      for (const std::uint32_t mask : s.masks) compare_buckets(s, from, to, value ^ mask);
      continue;
    }
    for (std::uint32_t x = from; x != to; ++x)
      for (std::uint32_t y = from; y != x; ++y)
        if (std::popcount(s.index.hashes[x] ^ s.index.hashes[y]) <= s.threshold.dct)
          check(s, s.index.ids[x], s.index.ids[y]);
    // value ^ mask < value exactly when the mask's highest bit is set in value.
    for (std::uint32_t rest = value; rest != 0; rest &= rest - 1) {
      const int bit = std::countr_zero(rest);
      for (std::uint32_t m = s.mask_starts[bit + 1]; m != s.mask_starts[bit + 2]; ++m)
        compare_buckets(s, from, to, value ^ s.masks[m]);
    }
  }
}

using SearchPart = void (*)(const Search&, bool);

void search_part_plain(const Search& search, bool mirrored) {
  if (mirrored) search_part<true>(search);
  else search_part<false>(search);
}

// The same, compiled for processors with a population count instruction (nearly all in use);
// the plain build runs on the others.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("popcnt")]] void search_part_popcnt(const Search& search, bool mirrored) {
  if (mirrored) search_part<true>(search);
  else search_part<false>(search);
}

SearchPart pick_search_part() {
  return __builtin_cpu_supports("popcnt") ? search_part_popcnt : search_part_plain;
}
#else
SearchPart pick_search_part() { return search_part_plain; }
#endif

}  // namespace

const std::vector<SimilarityLevel>& similarity_levels() {
  static const std::vector<SimilarityLevel> levels = {
      {"ほぼ同一", "same", {4, 4}},
      {"よく似ている", "close", {8, 8}},
      {"似ている", "similar", {11, 12}},
      {"ゆるい", "loose", {16, 18}},
  };
  return levels;
}

const SimilarityLevel& default_similarity_level() { return similarity_levels()[2]; }

std::optional<SimilarityLevel> similarity_level_named(std::string_view name) {
  for (const SimilarityLevel& level : similarity_levels())
    if (name == level.name || name == level.ascii) return level;
  return std::nullopt;
}

bool fingerprints_match(const PictureFingerprint& a, const PictureFingerprint& b,
                        SimilarityThreshold threshold) {
  auto within = [&](std::uint64_t dct_a, std::uint64_t diff_a, std::uint64_t dct_b,
                    std::uint64_t diff_b) {
    return distance(dct_a, dct_b) <= threshold.dct && distance(diff_a, diff_b) <= threshold.diff;
  };
  return within(a.dct, a.diff, b.dct, b.diff) ||
         within(a.mirrored_dct, a.mirrored_diff, b.dct, b.diff) ||
         within(a.dct, a.diff, b.mirrored_dct, b.mirrored_diff);
}

std::vector<std::vector<std::uint32_t>> group_similar_pictures(
    const std::vector<PictureFingerprint>& prints, SimilarityThreshold threshold) {
  const std::size_t count = prints.size();
  Groups groups(count);
  if (count > 1 && threshold.dct >= 0 && threshold.diff >= 0) {
    static const SearchPart search = pick_search_part();
    const int parts = best_part_count(count, threshold.dct);
    for (const Part& part : split(parts, threshold.dct)) {
      if (part.radius < 0) continue;
      std::vector<std::uint32_t> masks = masks_within(part.bits, part.radius);
      std::stable_sort(masks.begin(), masks.end(),
                       [](std::uint32_t a, std::uint32_t b) { return std::bit_width(a) < std::bit_width(b); });
      std::vector<std::uint32_t> mask_starts(part.bits + 2);
      for (int width = 0; width < part.bits + 2; ++width)
        mask_starts[width] = std::uint32_t(
            std::partition_point(masks.begin(), masks.end(),
                                 [&](std::uint32_t m) { return int(std::bit_width(m)) < width; }) -
            masks.begin());
      const PartIndex index = index_part(prints, part, false);
      search({prints, index, index, masks, mask_starts, threshold, groups}, false);
      const PartIndex mirrored = index_part(prints, part, true);
      search({prints, index, mirrored, masks, mask_starts, threshold, groups}, true);
    }
  }
  std::vector<std::vector<std::uint32_t>> members(count);
  for (std::uint32_t i = 0; i < count; ++i) members[groups.root(i)].push_back(i);
  std::vector<std::vector<std::uint32_t>> out;
  for (auto& group : members)
    if (group.size() > 1) out.push_back(std::move(group));
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.size() > b.size();
  });
  return out;
}

}  // namespace tandrel
