// The grouping's index against the plain answer: on random fingerprints with planted near
// copies, chains and mirrored copies, every level gives exactly the groups that comparing every
// pair gives.

#include <algorithm>
#include <bit>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "similar/similar_grouping.h"

namespace tandrel {
namespace {

std::vector<std::vector<std::uint32_t>> every_pair_groups(const std::vector<PictureFingerprint>& prints,
                                                          SimilarityThreshold threshold) {
  std::vector<std::uint32_t> parent(prints.size());
  std::iota(parent.begin(), parent.end(), 0u);
  auto root = [&](std::uint32_t i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  for (std::uint32_t i = 0; i < prints.size(); ++i)
    for (std::uint32_t j = 0; j < i; ++j)
      if (fingerprints_match(prints[i], prints[j], threshold)) parent[root(i)] = root(j);
  std::vector<std::vector<std::uint32_t>> members(prints.size());
  for (std::uint32_t i = 0; i < prints.size(); ++i) members[root(i)].push_back(i);
  std::vector<std::vector<std::uint32_t>> groups;
  for (auto& group : members)
    if (group.size() > 1) groups.push_back(group);
  std::sort(groups.begin(), groups.end());
  return groups;
}

// `count` distinct bits of `hash` flipped: exactly that distance away.
std::uint64_t flip_bits(std::uint64_t hash, int count, std::mt19937_64& random) {
  std::uint64_t flipped = 0;
  while (std::popcount(flipped) < count) flipped |= std::uint64_t(1) << (random() % 64);
  return hash ^ flipped;
}

PictureFingerprint random_print(std::mt19937_64& random) {
  return {random(), random(), random(), random()};
}

// Near copies of earlier pictures at distances around each level's edge, copies of copies
// (chains), and mirrored copies whose plain hashes are far.
std::vector<PictureFingerprint> planted_set(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<PictureFingerprint> prints;
  while (prints.size() < count) {
    if (prints.empty() || random() % 3 == 0) {
      prints.push_back(random_print(random));
      continue;
    }
    const PictureFingerprint& base = prints[random() % prints.size()];
    const int dct = int(random() % 20), diff = int(random() % 20);
    if (random() % 4 == 0) {
      PictureFingerprint mirrored = random_print(random);
      mirrored.dct = flip_bits(base.mirrored_dct, dct, random);
      mirrored.diff = flip_bits(base.mirrored_diff, diff, random);
      prints.push_back(mirrored);
    } else {
      prints.push_back({flip_bits(base.dct, dct, random), flip_bits(base.diff, diff, random),
                        random(), random()});
    }
  }
  return prints;
}

struct GroupingCase {
  std::size_t count;
  unsigned seed;
};

class GroupingAgainstEveryPair : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(GroupingAgainstEveryPair, SameGroupsAtEveryLevel) {
  const std::vector<PictureFingerprint> prints = planted_set(GetParam().count, GetParam().seed);
  std::vector<SimilarityThreshold> thresholds;
  for (const SimilarityLevel& level : similarity_levels()) thresholds.push_back(level.threshold);
  // Thresholds that are not a multiple of any part count, and zero.
  thresholds.push_back({0, 0});
  thresholds.push_back({7, 20});
  thresholds.push_back({23, 9});
  // Remainders that give some parts the larger radius and leave others out of the search.
  thresholds.push_back({1, 5});
  thresholds.push_back({5, 64});
  thresholds.push_back({13, 13});
  thresholds.push_back({17, 3});
  thresholds.push_back({64, 0});
  for (const SimilarityThreshold threshold : thresholds) {
    auto grouped = group_similar_pictures(prints, threshold);
    // Most files first, then by the first index.
    for (std::size_t g = 1; g < grouped.size(); ++g) {
      ASSERT_GE(grouped[g - 1].size(), grouped[g].size());
      if (grouped[g - 1].size() == grouped[g].size()) ASSERT_LT(grouped[g - 1][0], grouped[g][0]);
    }
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, every_pair_groups(prints, threshold))
        << "thresholds " << threshold.dct << "/" << threshold.diff;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, GroupingAgainstEveryPair,
                         ::testing::Values(GroupingCase{0, 1}, GroupingCase{1, 2}, GroupingCase{2, 3},
                                           GroupingCase{50, 4}, GroupingCase{700, 5},
                                           GroupingCase{1500, 6}));

TEST(SimilarGrouping, GroupsChainThroughAMemberInBetween) {
  // A and C are 16 bits apart, B is 8 from each: at 11 bits all three are one group.
  const std::uint64_t a = 0, b = 0xFF, c = 0xFFFF;
  const std::vector<PictureFingerprint> prints = {{a, a, ~a, ~a}, {c, c, ~c, ~c}, {b, b, ~b, ~b}};
  ASSERT_FALSE(fingerprints_match(prints[0], prints[1], {11, 12}));
  const auto groups = group_similar_pictures(prints, {11, 12});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(SimilarGrouping, BothHashesMustAgree) {
  const std::uint64_t far = ~std::uint64_t(0);
  const PictureFingerprint a{0, 0, far, far};
  EXPECT_TRUE(fingerprints_match(a, {0x7, 0x7, far, far}, {3, 3}));
  EXPECT_FALSE(fingerprints_match(a, {0x7, 0xF, far, far}, {3, 3}));
  EXPECT_FALSE(fingerprints_match(a, {0xF, 0x7, far, far}, {3, 3}));
  // A mirrored copy matches from either side.
  const PictureFingerprint mirrored{far, far, 0x3, 0x3};
  EXPECT_TRUE(fingerprints_match(a, mirrored, {3, 3}));
  EXPECT_TRUE(fingerprints_match(mirrored, a, {3, 3}));
}

TEST(SimilarityLevels, NamedFromStrictToLooseWithTheDefaultBetween) {
  const auto& levels = similarity_levels();
  ASSERT_GE(levels.size(), 3u);
  EXPECT_STREQ(levels.front().name, "ほぼ同一");
  EXPECT_STREQ(levels.back().name, "ゆるい");
  for (std::size_t i = 1; i < levels.size(); ++i) {
    EXPECT_GT(levels[i].threshold.dct, levels[i - 1].threshold.dct);
    EXPECT_GT(levels[i].threshold.diff, levels[i - 1].threshold.diff);
  }
  for (const SimilarityLevel& level : levels) {
    ASSERT_TRUE(similarity_level_named(level.name));
    ASSERT_TRUE(similarity_level_named(level.ascii));
    EXPECT_EQ(similarity_level_named(level.ascii)->threshold.dct, level.threshold.dct);
  }
  EXPECT_FALSE(similarity_level_named("とても"));
  EXPECT_FALSE(similarity_level_named(""));
}

}  // namespace
}  // namespace tandrel
