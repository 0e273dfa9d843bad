/*
 * Checks StatusReader::read against stat(2) on the same paths, comparing success, inode and size
 * through Outcome. The fixture mixes nested folders, names sharing a prefix (b, bc, b2), a link to
 * a folder and a plain file used as a folder. The paths therefore exercise link following, "..",
 * repeated slashes and missing or non-folder components. One reader is reused across many paths in
 * each test, which also covers state it carries between reads: the working folder, and files that
 * change after a read.
 */
#include "fixture_files.h"

#include "search/status_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

using testing::TempTree;

// What stat(2) says of a path: whether it succeeded, and which file with what size.
struct Outcome {
  bool ok = false;
  ino_t inode = 0;
  off_t size = 0;
  // Both helpers return a zeroed Outcome on failure, so the defaulted == makes any two failures
  // equal.
  bool operator==(const Outcome&) const = default;
};

Outcome by_stat(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return {};
  return {true, status.st_ino, status.st_size};
}

Outcome by_reader(StatusReader& reader, const std::string& path) {
  struct stat status;
  if (!reader.read(path, status)) return {};
  return {true, status.st_ino, status.st_size};
}

// A tree whose paths go down, across and back up, through a link to a folder, "..", repeated
// slashes and names that are missing or not folders.
class StatusReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.write("a/one.txt", "1");
    tree_.write("a/b/two.txt", "22");
    tree_.write("a/b/c/three.txt", "333");
    tree_.write("a/bc/four.txt", "4444");
    tree_.write("a/b2/five.txt", "55555");
    tree_.write("d/six.txt", "666666");
    tree_.write("plain", "not a folder");
    // The link holds the absolute path of a/b, so "link/../one.txt" resolves through the real
    // parent a and must give a/one.txt.
    ASSERT_EQ(symlink(tree_.path("a/b").c_str(), tree_.path("link").c_str()), 0);
  }
  TempTree tree_;
};

TEST_F(StatusReaderTest, EveryPathGivesWhatStatGives) {
  // Paths repeat and jump between branches, so the same reader is checked after moving down,
  // across and back up the tree.
  const std::vector<std::string> relative = {
      "a/one.txt",     "a/b/two.txt",       "a/b/c/three.txt", "a/bc/four.txt",   "a/b/two.txt",
      "a/b2/five.txt", "d/six.txt",         "a/b/c/three.txt", "a/one.txt",       "link/two.txt",
      "link/c/three.txt", "link/../one.txt", "a//b//two.txt",  "a/b/c/../two.txt", "a/missing.txt",
      "a/nowhere/x",   "plain/x",           "a/b/c/three.txt", "a",               "d/six.txt",
  };
  StatusReader reader;
  for (const auto& path : relative) {
    const std::string whole = tree_.path(path);
    EXPECT_EQ(by_reader(reader, whole), by_stat(whole)) << whole;
  }
}

TEST_F(StatusReaderTest, RelativePathsResolveFromTheWorkingFolder) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(tree_.root().c_str()), 0);
  const std::vector<std::string> paths = {"a/one.txt", "a/b/two.txt", "./a/b/c/three.txt", "d/six.txt",
                                          "link/two.txt", "a/one.txt", "../" + tree_.root().substr(tree_.root().rfind('/') + 1) + "/d/six.txt"};
  std::vector<std::pair<Outcome, Outcome>> seen;
  {
    StatusReader reader;
    for (const auto& path : paths) seen.emplace_back(by_reader(reader, path), by_stat(path));
  }
  ASSERT_EQ(chdir(saved), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    // Each path must exist for stat, so a match cannot come from both calls failing.
    EXPECT_TRUE(seen[i].second.ok) << paths[i];
    EXPECT_EQ(seen[i].first, seen[i].second) << paths[i];
  }
}

// Files change between reads in folders the reader holds open: each read is fresh.
TEST_F(StatusReaderTest, AFileChangedAfterAReadIsReadAfresh) {
  StatusReader reader;
  const std::string two = tree_.path("a/b/two.txt");
  EXPECT_EQ(by_reader(reader, two), by_stat(two));
  tree_.write("a/b/two.txt", "longer now");
  // "longer now" is 10 bytes, so this size shows the reader did not reuse the earlier 2-byte
  // result.
  EXPECT_EQ(by_reader(reader, two).size, 10);
  ASSERT_EQ(unlink(two.c_str()), 0);
  EXPECT_FALSE(by_reader(reader, two).ok);
  // After the failed read of a removed file, the same reader must still read a file one folder
  // further down correctly.
  EXPECT_EQ(by_reader(reader, tree_.path("a/b/c/three.txt")), by_stat(tree_.path("a/b/c/three.txt")));
}

}  // namespace
}  // namespace tandrel
