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
  std::uint32_t value(std::uint64_t hash) const {
    return std::uint32_t((hash >> shift) & ((std::uint64_t(1) << bits) - 1));
  }
};

std::vector<Part> split(int parts) {
  std::vector<Part> out;
  int shift = 0;
  for (int i = 0; i < parts; ++i) {
    const int bits = (64 - shift) / (parts - i);
    out.push_back({shift, bits});
    shift += bits;
  }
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

// The number of parts that makes the fewest probes and candidates for uniform hashes; parts
// of at most 16 bits keep each offset table within 256 KiB.
int best_part_count(std::size_t count, int threshold) {
  int best = 4;
  double best_cost = INFINITY;
  for (int parts = 4; parts <= 16; ++parts) {
    const int bits = 64 / parts, radius = threshold / parts;
    const double near = values_within(bits, radius);
    const double cost = parts * (near + double(count) * near / std::ldexp(1.0, bits) +
                                 std::ldexp(1.0, bits) / double(std::max<std::size_t>(count, 1)));
    if (cost < best_cost) best_cost = cost, best = parts;
  }
  return best;
}

// One part's buckets: the pictures whose part has value v are ids[offsets[v] .. offsets[v+1]),
// their DCT hashes beside them in dcts, so that most candidates are refused without a cache
// miss on their fingerprint.
struct PartIndex {
  Part part;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint64_t> dcts;
};

PartIndex index_part(const std::vector<PictureFingerprint>& prints, Part part) {
  PartIndex index{part, std::vector<std::uint32_t>((std::size_t(1) << part.bits) + 1, 0), {}, {}};
  for (const PictureFingerprint& print : prints) ++index.offsets[part.value(print.dct) + 1];
  std::partial_sum(index.offsets.begin(), index.offsets.end(), index.offsets.begin());
  index.ids.resize(prints.size());
  index.dcts.resize(prints.size());
  std::vector<std::uint32_t> next(index.offsets.begin(), index.offsets.end() - 1);
  for (std::uint32_t i = 0; i < prints.size(); ++i) {
    const std::uint32_t at = next[part.value(prints[i].dct)]++;
    index.ids[at] = i;
    index.dcts[at] = prints[i].dct;
  }
  return index;
}

// Calls visit(v) for every value within `radius` bits of `value` in the low `bits` bits.
template <typename Visit>
void for_each_near(std::uint32_t value, int bits, int from_bit, int radius, Visit& visit) {
  visit(value);
  if (radius == 0) return;
  for (int bit = from_bit; bit < bits; ++bit)
    for_each_near(value ^ (std::uint32_t(1) << bit), bits, bit + 1, radius - 1, visit);
}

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
    const int parts = best_part_count(count, threshold.dct);
    const int radius = threshold.dct / parts;
    std::vector<PartIndex> indexes;
    for (const Part& part : split(parts)) indexes.push_back(index_part(prints, part));
    for (std::uint32_t i = 0; i < count; ++i) {
      const PictureFingerprint& print = prints[i];
      // A pair alike as they are is looked at from its larger index. A mirrored pair is found
      // from the one whose mirrored hash is near the other's, whichever index that is.
      for (const bool mirrored : {false, true}) {
        const std::uint64_t probe = mirrored ? print.mirrored_dct : print.dct;
        for (const PartIndex& index : indexes) {
          // A pair that matches only through the other one's mirrored hashes is found from
          // the other one's mirrored probe.
          auto visit = [&](std::uint32_t value) {
            for (std::uint32_t at = index.offsets[value], end = index.offsets[value + 1]; at != end; ++at) {
              if (distance(probe, index.dcts[at]) > threshold.dct) continue;
              const std::uint32_t j = index.ids[at];
              if ((mirrored ? j != i : j < i) && fingerprints_match(print, prints[j], threshold))
                groups.join(i, j);
            }
          };
          for_each_near(index.part.value(probe), index.part.bits, 0, radius, visit);
        }
        if (print.mirrored_dct == print.dct) break;
      }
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
