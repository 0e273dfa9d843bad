// The rules that keep one file of each group: which file each keeps, how ties fall, and that
// hard links are never ticked. Groups are made in memory; no file is touched.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duplicates/selection_rules.h"

namespace tandrel {
namespace {

// One row of test data for a group member; width and height of 0 stand for an unknown picture
// size.
struct Member {
  const char* path;
  std::uint64_t inode;
  std::uint64_t size;
  std::int64_t mtime_s;
  std::uint32_t width;
  std::uint32_t height;
};

// Builds a FileGroup in memory: each member's mtime in seconds becomes nanoseconds and fills both
// time fields of its identity.
FileGroup group_of(const std::vector<Member>& members) {
  FileGroup group;
  for (const Member& m : members) {
    GroupMember member;
    member.path = m.path;
    member.identity = {1, m.inode, m.size, m.mtime_s * 1'000'000'000, m.mtime_s * 1'000'000'000};
    member.width = m.width;
    member.height = m.height;
    group.members.push_back(member);
  }
  // Any two members with the same inode are flagged as hard links, as the finder does for real
  // links.
  for (GroupMember& a : group.members)
    for (const GroupMember& b : group.members)
      if (&a != &b && a.identity.inode == b.identity.inode) a.hard_link = true;
  return group;
}

// ticks has one entry per member, in order: true for a member the rule ticks, false for the one it
// keeps and for untouched hard links.
struct RuleCase {
  const char* name;
  KeepRule rule;
  std::vector<Member> members;
  std::vector<bool> ticks;
};

TEST(SelectionRules, EachRuleKeepsTheFileItNames) {
  // Pixel counts decide the picture cases: 1024² beats 512² and 256²; 400×100 = 40000 beats
  // 100×300 = 30000; 640×480 and 480×640 tie, so the earlier file stays; 0×0 loses to 2×2. In the
  // size cases, 300001 bytes beat 300000.
  const std::vector<RuleCase> cases = {
      {"most pixels: the upscaled copy stays although it is smaller on disk", KeepRule::MostPixels,
       {{"/p/a.jpg", 1, 90'000, 10, 512, 512}, {"/p/a.png", 2, 400'000, 11, 1024, 1024},
        {"/p/a small.jpg", 3, 20'000, 12, 256, 256}},
       {true, false, true}},
      {"most pixels: a wide picture beats a taller one with fewer pixels", KeepRule::MostPixels,
       {{"/p/tall.png", 1, 1000, 1, 100, 300}, {"/p/wide.png", 2, 1000, 1, 400, 100}},
       {true, false}},
      {"most pixels: a tie keeps the earlier file", KeepRule::MostPixels,
       {{"/p/1.png", 1, 500, 1, 640, 480}, {"/p/2.jpg", 2, 900, 2, 480, 640}},
       {false, true}},
      {"most pixels: an unknown size counts as none", KeepRule::MostPixels,
       {{"/p/unknown.webp", 1, 900'000, 1, 0, 0}, {"/p/known.png", 2, 10, 1, 2, 2}},
       {true, false}},
      {"largest file: the most bytes stay, whatever the pixels", KeepRule::LargestFile,
       {{"/p/a.png", 1, 300'000, 1, 512, 512}, {"/p/a.jpg", 2, 40'000, 1, 2048, 2048},
        {"/p/b.png", 3, 300'001, 1, 16, 16}},
       {true, true, false}},
      {"largest file: a tie keeps the earlier file", KeepRule::LargestFile,
       {{"/p/1.png", 1, 700, 1, 1, 1}, {"/p/2.png", 2, 700, 1, 1, 1}},
       {false, true}},
      {"largest file: hard links of the kept file are never ticked, nor of another", KeepRule::LargestFile,
       {{"/p/big.png", 1, 900, 1, 8, 8}, {"/p/big link.png", 1, 900, 1, 8, 8},
        {"/p/small.png", 2, 100, 1, 8, 8}, {"/p/small link.png", 2, 100, 1, 8, 8},
        {"/p/other.png", 3, 50, 1, 8, 8}},
       {false, false, false, false, true}},
      {"newest still keeps the latest, pictures or not", KeepRule::Newest,
       {{"/p/old.png", 1, 900, 5, 800, 800}, {"/p/new.png", 2, 100, 9, 8, 8}},
       {true, false}},
      {"shortest path still keeps the shortest", KeepRule::ShortestPath,
       {{"/p/long name.png", 1, 900, 5, 800, 800}, {"/p/s.png", 2, 100, 9, 8, 8}},
       {true, false}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileGroup group = group_of(c.members);
    // The whole tick vector is compared, so both which file stays and which hard links are spared
    // must match.
    EXPECT_EQ(ticks_for_rule(group, c.rule), c.ticks);
    std::vector<FileGroup> groups = {group};
    // No rule may leave a group with every member ticked.
    EXPECT_FALSE(group_with_nothing_kept(groups, {ticks_for_rule(group, c.rule)}));
  }
}

// The picture rules are offered in the similar-picture mode only: in a group of identical files
// every file has the same size and the same pixels.
TEST(SelectionRules, ThePictureRulesAreNamedAndMarkedForPicturesOnly) {
  std::vector<KeepRule> for_pictures, for_all;
  for (const KeepRuleName& name : keep_rule_names()) {
    EXPECT_NE(std::string(name.label), "");
    (name.pictures_only ? for_pictures : for_all).push_back(name.rule);
  }
  // Only MostPixels and LargestFile are marked as picture-only, in that order, and five other
  // rules are offered in every mode.
  EXPECT_EQ(for_pictures, (std::vector<KeepRule>{KeepRule::MostPixels, KeepRule::LargestFile}));
  EXPECT_EQ(for_all.size(), 5u);
}

}  // namespace
}  // namespace tandrel
