// The duplicate check's engine: what is grouped, what never is, and what leaves a group.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "duplicates/content_hash.h"
#include "duplicates/duplicate_finder.h"
#include "duplicates/hash_cache.h"
#include "duplicates/dupes_fixture.h"

namespace tandrel {
namespace {

using testing::DupesFolder;
using testing::pattern_bytes;
using Paths = std::vector<std::string>;

// Each group as the set of its paths, in the report's order.
std::vector<std::set<std::string>> group_sets(const DuplicateReport& report) {
  // Turns each group into the set of its paths, so comparisons ignore the order of members but
  // keep the order of groups.
  std::vector<std::set<std::string>> sets;
  for (const FileGroup& group : report.groups) {
    std::set<std::string> paths;
    for (const GroupMember& member : group.members) paths.insert(member.path);
    sets.push_back(paths);
  }
  return sets;
}

// True when the report lists this exact path as skipped with a reason containing the given
// fragment; the tests pass the expected wording for each cause.
bool skipped(const DuplicateReport& report, const std::string& path, const std::string& reason) {
  return std::any_of(report.skipped.begin(), report.skipped.end(), [&](const SkippedFile& s) {
    return s.path == path && s.reason.find(reason) != std::string::npos;
  });
}

// Changes the bytes of a file without changing its size, and puts its modification time back.
void rewrite_keeping_mtime(const std::string& path, const std::string& bytes) {
  // Waiting first makes the rewrite land on a later change time than the file already has; without
  // it, both could share one clock tick and a ctime comparison would miss the change.
  testing::wait_for_clock_past(path);
  struct stat before {};
  ASSERT_EQ(::lstat(path.c_str(), &before), 0);
  // Callers pass bytes of the original length, so the size stays as before.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // utimensat takes access time then modification time; restoring both leaves size and mtime as
  // they were, so only the change time, which the kernel updates itself, shows the rewrite.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(DuplicateFinder, GroupsOnlyFilesWithTheSameBytes) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  // Small files are read whole at once; large ones are narrowed by their ends first.
  for (const Case& c : {Case{"small", 100}, Case{"exactly two ends", 2 * HEAD_TAIL_BYTES},
                        Case{"large", 3 * HEAD_TAIL_BYTES + 17}, Case{"several chunks", 700000}}) {
    SCOPED_TRACE(c.name);
    DupesFolder folder;
    // Every variant starts from seed 1: last-byte flips the lowest bit of the final byte, middle
    // xors 0x55 into byte size/2 (byte 50 for the 100-byte case), and other is one byte longer, so
    // it differs by size alone.
    const std::string bytes = pattern_bytes(c.size, 1);
    const Paths paths = {
        folder.write("a/one", bytes),
        folder.write("b/two", bytes),
        // Same size, only the last byte differs.
        folder.write("c/last-byte", pattern_bytes(c.size, 1, static_cast<unsigned char>(bytes.back()) ^ 1)),
        // Same size, only a middle byte differs: ends agree, the whole does not.
        folder.write("d/middle", [&] {
          std::string middle = bytes;
          middle[c.size / 2] ^= 0x55;
          return middle;
        }()),
        folder.write("e/other", pattern_bytes(c.size + 1, 1)),
    };
    // Uses default options, so there is no cache and no stop flag; any skipped entry would mean
    // some file failed to open.
    const DuplicateReport report = find_duplicates(paths, {});
    EXPECT_EQ(group_sets(report), (std::vector<std::set<std::string>>{{paths[0], paths[1]}}));
    EXPECT_TRUE(report.skipped.empty());
    ASSERT_EQ(report.groups.size(), 1u);
    // Two distinct files of c.size bytes waste one copy, so 100 bytes in the small case and 700000
    // in the last.
    EXPECT_EQ(report.groups[0].wasted_bytes(), c.size);
  }
}

// The fast hash only narrows: two different files that share it stay apart.
TEST(DuplicateFinder, AFastHashCollisionNeverMakesAGroup) {
  // Replaces the fast hash with a constant, so the narrowing step cannot tell x, y and z apart;
  // only the whole comparison separates seed 8 from seed 7.
  set_fast_hash_for_tests([](const void*, std::size_t) -> std::uint64_t { return 42; });
  DupesFolder folder;
  const std::size_t size = 5 * HEAD_TAIL_BYTES;
  const Paths paths = {folder.write("x", pattern_bytes(size, 7)),
                       folder.write("y", pattern_bytes(size, 8)),
                       folder.write("z", pattern_bytes(size, 7))};
  const DuplicateReport report = find_duplicates(paths, {});
  // Restored straight after the run, so the stub does not carry into later tests in the same
  // process.
  set_fast_hash_for_tests(nullptr);
  EXPECT_EQ(group_sets(report), (std::vector<std::set<std::string>>{{paths[0], paths[2]}}));
  EXPECT_EQ(report.files_opened, 6u);  // all three narrowed, then all three read whole
}

// Waste is size × (copies − 1): big 2500 × 1 = 2500, small 1000 × 2 = 2000, mid 1800 × 1 = 1800,
// so three small files rank between two pairs of larger ones.
TEST(DuplicateFinder, LargestWastedSpaceComesFirst) {
  DupesFolder folder;
  const Paths paths = {
      folder.write("small1", pattern_bytes(1000, 1)), folder.write("small2", pattern_bytes(1000, 1)),
      folder.write("small3", pattern_bytes(1000, 1)), folder.write("big1", pattern_bytes(2500, 2)),
      folder.write("big2", pattern_bytes(2500, 2)),   folder.write("mid1", pattern_bytes(1800, 3)),
      folder.write("mid2", pattern_bytes(1800, 3))};
  const DuplicateReport report = find_duplicates(paths, {});
  ASSERT_EQ(report.groups.size(), 3u);
  // front() of each group is the first of its paths as given, so members keep the input order
  // here.
  EXPECT_EQ(report.groups[0].members.front().path, paths[3]);  // 2500 wasted
  EXPECT_EQ(report.groups[1].members.front().path, paths[0]);  // 2000 wasted
  EXPECT_EQ(report.groups[2].members.front().path, paths[5]);  // 1800 wasted
}

// The input order is original, copy, linked, but the group lists original and linked side by side
// before copy, and both are flagged as hard links.
TEST(DuplicateFinder, HardLinksStayTogetherMarkedAndWinNoSpace) {
  DupesFolder folder;
  const std::string bytes = pattern_bytes(10000, 3);
  const std::string original = folder.write("original", bytes);
  const std::string copy = folder.write("copy", bytes);
  const std::string linked = folder.hard_link("original", "linked");
  const DuplicateReport report = find_duplicates({original, copy, linked}, {});
  ASSERT_EQ(report.groups.size(), 1u);
  const FileGroup& group = report.groups[0];
  ASSERT_EQ(group.members.size(), 3u);
  EXPECT_EQ(group.members[0].path, original);
  EXPECT_EQ(group.members[1].path, linked);
  EXPECT_EQ(group.members[2].path, copy);
  EXPECT_TRUE(group.members[0].hard_link);
  EXPECT_TRUE(group.members[1].hard_link);
  EXPECT_FALSE(group.members[2].hard_link);
  // Three paths but only two inodes of 10000 bytes, so the waste is one copy: 10000.
  EXPECT_EQ(group.wasted_bytes(), bytes.size());
  EXPECT_EQ(report.files_opened, 4u);  // the linked file is read once per step

  // Links of one file alone are no duplicates.
  const DuplicateReport links_only = find_duplicates({original, linked}, {});
  // Two paths to one inode give no group, because removing either frees nothing.
  EXPECT_TRUE(links_only.groups.empty());
}

TEST(DuplicateFinder, SymbolicLinksAreNeverFollowed) {
  DupesFolder folder;
  const std::string target = folder.write("target", pattern_bytes(3000, 4));
  const std::string link = folder.symlink("target", "link");
  const DuplicateReport report = find_duplicates({target, link}, {});
  EXPECT_TRUE(report.groups.empty());
  // The link is dropped while listing, leaving one file, and a size shared with no other file
  // needs no reading.
  EXPECT_EQ(report.files_listed, 1u);
  EXPECT_EQ(report.files_opened, 0u);
}

// "full" is 1 byte and has no partner; the two empties group only with include_empty, and no file
// is opened because zero bytes need no comparison.
TEST(DuplicateFinder, EmptyFilesOnlyWhenAskedFor) {
  DupesFolder folder;
  const Paths paths = {folder.write("empty1", ""), folder.write("empty2", ""),
                       folder.write("full", "x")};
  EXPECT_TRUE(find_duplicates(paths, {}).groups.empty());
  DuplicateCheckOptions with_empty;
  with_empty.include_empty = true;
  const DuplicateReport report = find_duplicates(paths, with_empty);
  EXPECT_EQ(group_sets(report), (std::vector<std::set<std::string>>{{paths[0], paths[1]}}));
  EXPECT_EQ(report.files_opened, 0u);
}

// Between listing and reading, each way a file can change or vanish takes it out of its group,
// with the reason.
TEST(DuplicateFinder, AFileThatChangesOrVanishesLeavesItsGroup) {
  // Each case changes paths[1] after it is added but before run; it must be skipped with the given
  // reason fragment while one and three still group.
  struct Case {
    const char* name;
    std::size_t size;
    // A plain function pointer works here because none of the lambdas capture anything.
    void (*change)(const std::string& path);
    const char* reason;
  };
  const Case cases[] = {
      {"removed", 100, [](const std::string& p) { ::unlink(p.c_str()); }, "なくなりました"},
      {"grew", 20000,
       [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; },
       "変更されました"},
      {"same size, time put back", 20000,
       [](const std::string& p) { rewrite_keeping_mtime(p, pattern_bytes(20000, 9)); },
       "変更されました"},
      {"replaced by a link", 100,
       [](const std::string& p) {
         ::unlink(p.c_str());
         // An ASSERT inside this void lambda returns only from the lambda, not from the test.
         ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0);
       },
       "シンボリックリンク"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DupesFolder folder;
    const std::string bytes = pattern_bytes(c.size, 5);
    const Paths paths = {folder.write("one", bytes), folder.write("two", bytes),
                         folder.write("three", bytes)};
    // Driving DuplicateFinder directly, rather than through find_duplicates, lets the test change
    // a file between add and run.
    DuplicateFinder finder({});
    for (const std::string& path : paths) finder.add(path);
    // Removal and link replacement use 100-byte files, while growth and the same-size rewrite use
    // 20000 bytes.
    c.change(paths[1]);
    const DuplicateReport report = finder.run();
    EXPECT_EQ(group_sets(report), (std::vector<std::set<std::string>>{{paths[0], paths[2]}}));
    // On failure, prints the first reported reason to show what was recorded instead.
    EXPECT_TRUE(skipped(report, paths[1], c.reason)) << (report.skipped.empty() ? "" : report.skipped[0].reason);
  }
}

TEST(DuplicateFinder, AnUnreadableFileLeavesItsGroup) {
  // Root opens a mode-0 file anyway, so the locked file would group and the expectation would
  // fail.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  DupesFolder folder;
  const std::string bytes = pattern_bytes(100, 6);
  const Paths paths = {folder.write("one", bytes), folder.write("two", bytes),
                       folder.write("locked", bytes)};
  ::chmod(paths[2].c_str(), 0);
  const DuplicateReport report = find_duplicates(paths, {});
  EXPECT_EQ(group_sets(report), (std::vector<std::set<std::string>>{{paths[0], paths[1]}}));
  EXPECT_TRUE(skipped(report, paths[2], "権限"));
}

TEST(DuplicateFinder, AStoppedCheckReadsNothingMore) {
  DupesFolder folder;
  const std::string bytes = pattern_bytes(100, 6);
  const Paths paths = {folder.write("one", bytes), folder.write("two", bytes)};
  // The flag is already set before run, so the report must be marked stopped with nothing opened,
  // grouped or skipped; options.stop points at it, so it must outlive run.
  std::atomic<bool> stop{true};
  DuplicateCheckOptions options;
  options.stop = &stop;
  DuplicateFinder finder(options);
  for (const std::string& path : paths) finder.add(path);
  const DuplicateReport report = finder.run();
  EXPECT_TRUE(report.stopped);
  EXPECT_TRUE(report.groups.empty());
  EXPECT_EQ(report.files_opened, 0u);
  EXPECT_TRUE(report.skipped.empty());
}

TEST(DuplicateHashCache, ASecondCheckReadsNoUnchangedFile) {
  DupesFolder folder;
  const std::size_t size = 30000;
  // a and b are equal at 30000 bytes, c has the same size but another seed, and small1 and small2
  // are a 4-byte pair.
  const Paths paths = {folder.write("a", pattern_bytes(size, 1)), folder.write("b", pattern_bytes(size, 1)),
                       folder.write("c", pattern_bytes(size, 2)), folder.write("small1", "tiny"),
                       folder.write("small2", "tiny")};
  const std::string cache_path = folder.path("cache/tandrel/duplicate-hashes");
  // Each call loads a fresh HashCache from the file, so a later call sees only what earlier runs
  // saved.
  auto check = [&] {
    HashCache cache(cache_path);
    cache.load();
    DuplicateCheckOptions options;
    options.cache = &cache;
    return find_duplicates(paths, options);
  };
  const DuplicateReport first = check();
  EXPECT_EQ(first.files_opened, 3u + 2u + 2u);  // three narrowed, two of them whole, two small
  const DuplicateReport second = check();
  EXPECT_EQ(second.files_opened, 0u);
  EXPECT_EQ(group_sets(second), group_sets(first));

  // New bytes under the old modification time: the change time gives it away.
  rewrite_keeping_mtime(paths[1], pattern_bytes(size, 2));
  const DuplicateReport third = check();
  // b narrowed and read whole; c's ends come from the cache, but c was never read whole before.
  EXPECT_EQ(third.files_opened, 3u);
  // a is left alone, b joins c, and the small pair stays grouped.
  EXPECT_EQ(group_sets(third), (std::vector<std::set<std::string>>{
                                   {paths[1], paths[2]}, {paths[3], paths[4]}}));
}

TEST(DuplicateHashCache, ARunThatLearnsNothingLeavesTheFileAloneUnlessItsMarksAreOld) {
  DupesFolder folder;
  const std::string bytes = pattern_bytes(100, 1);
  const Paths paths = {folder.write("a", bytes), folder.write("b", bytes)};
  const std::string cache_path = folder.path("duplicate-hashes");
  auto check = [&] {
    HashCache cache(cache_path);
    cache.load();
    DuplicateCheckOptions options;
    options.cache = &cache;
    return find_duplicates(paths, options);
  };
  auto inode_of_cache = [&] {
    struct stat status {};
    EXPECT_EQ(::stat(cache_path.c_str(), &status), 0);
    return status.st_ino;
  };
  auto read_cache = [&] {
    std::ifstream in(cache_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  check();
  // The inode of the cache file after the first run; the second run, which learns nothing, must
  // not replace that file.
  const ino_t written = inode_of_cache();
  EXPECT_EQ(check().files_opened, 0u);
  EXPECT_EQ(inode_of_cache(), written);  // an atomic rewrite would have made a new file

  // Marks two days old are moved, so a cache that is used daily keeps what it uses.
  std::vector<HashCacheEntry> entries = *parse_hash_cache(read_cache(), 10);
  const std::uint64_t two_days_ago = std::uint64_t(std::time(nullptr)) - 2 * 24 * 60 * 60;
  for (HashCacheEntry& entry : entries) entry.last_used = two_days_ago;
  std::ofstream(cache_path, std::ios::binary | std::ios::trunc) << serialize_hash_cache(entries);
  // This run still opens no file, yet the marks it rewrites must be newer than two days ago.
  EXPECT_EQ(check().files_opened, 0u);
  const std::optional<std::vector<HashCacheEntry>> rewritten = parse_hash_cache(read_cache(), 10);
  ASSERT_TRUE(rewritten);
  for (const HashCacheEntry& entry : *rewritten) EXPECT_GT(entry.last_used, two_days_ago);
}

TEST(DuplicateHashCache, ADamagedOrForeignFileIsIgnoredAndReplaced) {
  DupesFolder folder;
  const std::string bytes = pattern_bytes(100, 1);
  const Paths paths = {folder.write("a", bytes), folder.write("b", bytes)};
  const std::string cache_path = folder.path("duplicate-hashes");
  {
    // The block ends before the file is read back, so whatever this run writes is on disk by then.
    HashCache cache(cache_path);
    DuplicateCheckOptions options;
    options.cache = &cache;
    find_duplicates(paths, options);
  }
  std::string good;
  {
    std::ifstream in(cache_path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A limit of 10 entries accepts the valid file, so each failure below comes from the damage, not
  // from the limit.
  ASSERT_TRUE(parse_hash_cache(good, 10));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  // Flips the lowest bit of byte 30, which requires the valid file to be at least 31 bytes long.
  flipped[30] ^= 1;
  std::string future = good;
  // Sets byte 8 to 2, the variant the cases call another version.
  future[8] = 2;
  const Case cases[] = {{"one bit flipped", flipped},
                        {"cut short", good.substr(0, good.size() - 1)},
                        {"longer", good + "x"},
                        {"another version", future},
                        {"empty", ""},
                        {"text", "not a cache at all"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each variant must fail to parse and to load, yet the run still opens both 100-byte files,
    // finds the pair and leaves a cache that loads again.
    EXPECT_FALSE(parse_hash_cache(c.bytes, 10));
    std::ofstream(cache_path, std::ios::binary | std::ios::trunc) << c.bytes;
    HashCache cache(cache_path);
    EXPECT_FALSE(cache.load());
    DuplicateCheckOptions options;
    options.cache = &cache;
    const DuplicateReport report = find_duplicates(paths, options);
    EXPECT_EQ(report.files_opened, 2u);
    EXPECT_EQ(report.groups.size(), 1u);
    HashCache reread(cache_path);
    EXPECT_TRUE(reread.load());  // rewritten whole
  }
  // More entries than the reader takes is refused as a whole.
  EXPECT_FALSE(parse_hash_cache(good, 1));
  // A link where the cache should be is not followed.
  ::unlink(cache_path.c_str());
  const std::string elsewhere = folder.write("elsewhere", good);
  // The link points at a copy of valid content, so the failed load comes from the link itself, not
  // from its target.
  ASSERT_EQ(::symlink(elsewhere.c_str(), cache_path.c_str()), 0);
  HashCache through_link(cache_path);
  EXPECT_FALSE(through_link.load());
}

TEST(DuplicateHashCache, KeepsTheEntriesUsedLastWhenFull) {
  DupesFolder folder;
  const std::string cache_path = folder.path("duplicate-hashes");
  const Paths first = {folder.write("a", pattern_bytes(100, 1)), folder.write("b", pattern_bytes(100, 1))};
  const Paths second = {folder.write("c", pattern_bytes(200, 2)), folder.write("d", pattern_bytes(200, 2))};
  auto check = [&](const Paths& paths) {
    // A capacity of 2 entries, so entries for a and b cannot stay once c and d are stored.
    HashCache cache(cache_path, 2);
    cache.load();
    DuplicateCheckOptions options;
    options.cache = &cache;
    return find_duplicates(paths, options);
  };
  check(first);
  check(second);
  // After c and d push out a and b, a repeat check of c and d opens nothing, and the cache holds
  // only those 2 entries.
  EXPECT_EQ(check(second).files_opened, 0u);
  HashCache cache(cache_path, 2);
  cache.load();
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace tandrel
