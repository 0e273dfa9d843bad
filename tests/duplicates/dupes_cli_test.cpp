// `tandrel-cli dupes`: the groups it prints for folders and for a list, in both separators.

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "duplicates/dupes_fixture.h"
#include "support/cli_run.h"
#include "support/run_cache_home.h"

namespace tandrel {
namespace {

using testing::DupesFolder;
using testing::pattern_bytes;
using testing::run_cli;

// Converts a std::string path into the QString form that run_cli takes for its arguments.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Each test gets its own DupesFolder and a cache home inside it, so the CLI runs never share a
// cache with each other or with anything outside the temporary folder.
class DupesCli : public ::testing::Test {
 protected:
  // Points XDG_CACHE_HOME at the folder's own cache directory before each test; the child process
  // inherits it, which is how ASecondRunComesFromTheCache finds the cache file under
  // cache/tandrel.
  void SetUp() override { qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(folder.path("cache"))); }
  // Puts the cache home back after each test, so the variable set in SetUp does not carry into
  // later tests in the same process.
  void TearDown() override { testing::restore_run_cache_home(); }

  // Files: two groups of different waste, a hard link, a symbolic link, a near copy, empties.
  void make_tree() {
    // The three big files share size 9000 and seed 1, so they form one group with three distinct
    // files wasting 2 × 9000 = 18000 bytes; that beats the small group and puts it first.
    big1 = folder.write("tree/a/big", pattern_bytes(9000, 1));
    big2 = folder.write("tree/b/big copy", pattern_bytes(9000, 1));
    big3 = folder.write("tree/b/big again", pattern_bytes(9000, 1));
    // This file differs from the big ones only in its final byte, which is set to 0; the check
    // that the first group has exactly three lines requires it to stay out.
    folder.write("tree/b/big last byte", pattern_bytes(9000, 1, 0));
    small1 = folder.write("tree/a/small", pattern_bytes(500, 2));
    // This path shares the inode of tree/a/small, so the small group has three paths but only two
    // distinct files.
    small_link = folder.hard_link("tree/a/small", "tree/b/small link");
    small2 = folder.write("tree/c/small", pattern_bytes(500, 2));
    // This is a symbolic link to tree/a/big; the later check that "link to big" never appears in
    // the output shows the walk does not follow it.
    folder.symlink("tree/a/big", "tree/c/link to big");
    // The two empty files match each other, but they are printed only when --empty is passed.
    empty1 = folder.write("tree/c/empty", "");
    empty2 = folder.write("tree/a/empty", "");
  }

  // Owns the temporary tree; path() yields the absolute paths that the CLI prints back, which lets
  // the tests search the output for them.
  DupesFolder folder;
  std::string big1, big2, big3, small1, small_link, small2, empty1, empty2;
};

TEST_F(DupesCli, PrintsGroupsLargestWasteFirstWithABlankLineBetween) {
  make_tree();
  const auto run = run_cli({QStringLiteral("dupes"), q(folder.path("tree"))});
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  // The walker lists a folder in the order of its entries, so each group is compared as a set.
  const std::string out = run.out.toStdString();
  // The first "\n\n" is the newline that ends the first group's last path, followed by the blank
  // separator line.
  const std::size_t blank = out.find("\n\n");
  ASSERT_NE(blank, std::string::npos) << out;
  // first keeps the newline that ends its last path, and second starts after the blank line, so in
  // both halves every path ends with "\n" and the newline count equals the member count.
  const std::string first = out.substr(0, blank + 1), second = out.substr(blank + 2);
  for (const std::string& path : {big1, big2, big3})
    EXPECT_NE(first.find(path + "\n"), std::string::npos) << out;
  // Exactly three lines means the near copy, the symlink and the empties did not join the big
  // group.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 3);
  for (const std::string& path : {small1, small_link, small2})
    EXPECT_NE(second.find(path + "\n"), std::string::npos) << out;
  // A third group, such as the empties, would add a blank line and more paths here, so a count of
  // three also shows that only two groups were printed.
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3);
  EXPECT_EQ(out.find("link to big"), std::string::npos);
  EXPECT_EQ(out.find("empty"), std::string::npos);
}

// With --list, members keep the order in which the list names them (big2 before big1, small2
// before small1), while the groups still fall largest waste first.
TEST_F(DupesCli, AListGivesTheOrderAndNulSeparatesPathsAndGroups) {
  make_tree();
  const std::string list = folder.write("list.txt", small2 + "\n" + big2 + "\n" + small1 + "\n" +
                                                        big1 + "\n" + empty1 + "\n" + empty2 + "\n");
  const auto run = run_cli({QStringLiteral("dupes"), QStringLiteral("--list"), q(list),
                            QStringLiteral("-0"), QStringLiteral("--empty")});
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  // Each path ends in '\0', and one extra '\0' separates groups, with none after the last; big3
  // and small_link are absent because the list does not name them.
  const std::string expected = big2 + '\0' + big1 + '\0' + '\0' + small2 + '\0' + small1 + '\0' +
                               '\0' + empty1 + '\0' + empty2 + '\0';
  EXPECT_EQ(run.out.toStdString(), expected);
}

// Two one-byte files with different bytes give exit code 0 and no output at all, not even a
// separator.
TEST_F(DupesCli, NoDuplicatesIsSuccessWithNothingPrinted) {
  folder.write("only/one", "a");
  folder.write("only/two", "b");
  const auto run = run_cli({QStringLiteral("dupes"), q(folder.path("only"))});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out.isEmpty());
}

// Each bad invocation must exit with code 2, print nothing on stdout, and include its expected
// fragment somewhere in stderr.
TEST_F(DupesCli, UsageMistakesAreRefusedInJapanese) {
  struct Case {
    QStringList args;
    const char* says;
  };
  const Case cases[] = {
      {{QStringLiteral("dupes")}, "PATH がありません"},
      {{QStringLiteral("dupes"), QStringLiteral("--list")}, "--list"},
      {{QStringLiteral("dupes"), QStringLiteral("--bogus"), QStringLiteral("x")}, "--bogus"},
      {{QStringLiteral("dupes"), QStringLiteral("--list"), QStringLiteral("/nonexistent/list")},
       "/nonexistent/list"},
      {{QStringLiteral("dupes"), QStringLiteral("/nonexistent/folder")}, "見つかりません"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the arguments joined by spaces, so a failing case can be told apart.
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const auto run = run_cli(c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_NE(run.err.toStdString().find(c.says), std::string::npos) << run.err.toStdString();
  }
}

// The first run must leave a readable cache file; the second must print the same bytes and write
// nothing to stderr.
TEST_F(DupesCli, ASecondRunComesFromTheCache) {
  make_tree();
  const auto first = run_cli({QStringLiteral("dupes"), q(folder.path("tree"))});
  // This is the same relative path, cache/tandrel/duplicate-hashes, that the finder tests hand to
  // HashCache.
  const std::string cache = folder.path("cache/tandrel/duplicate-hashes");
  EXPECT_EQ(::access(cache.c_str(), R_OK), 0);
  const auto second = run_cli({QStringLiteral("dupes"), q(folder.path("tree"))});
  EXPECT_EQ(second.out, first.out);
  EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
}

// Root reads every file, so the unreadable copy is checked by nobody, through setpriv.
TEST(DupesCliAsNobody, AnUnreadableCopyLeavesItsGroupWithAReason) {
  // setpriv runs the CLI as another user; the test is skipped where setpriv is missing, where the
  // process is not root, or where that user cannot start the binary.
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the check as nobody";
  QProcess probe;
  // A --version probe, limited to 60 seconds; a timeout, a crash or a nonzero exit skips the test
  // rather than failing it.
  probe.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TANDREL_CLI_PATH, "--version"});
  if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    GTEST_SKIP() << "nobody cannot run " TANDREL_CLI_PATH;
  DupesFolder folder;
  const std::string readable1 = folder.write("tree/one", pattern_bytes(20000, 7));
  const std::string readable2 = folder.write("tree/two", pattern_bytes(20000, 7));
  const std::string locked = folder.write("tree/locked", pattern_bytes(20000, 7));
  const std::string cache = folder.path("cache");
  ASSERT_TRUE(std::filesystem::create_directories(cache));
  ASSERT_EQ(::chown(cache.c_str(), 65534, 65534), 0);
  // The temporary root and tree get 0755 so that the other user can enter and list them.
  for (const std::string& open_up : {folder.root(), folder.path("tree")})
    ASSERT_EQ(::chmod(open_up.c_str(), 0755), 0);
  for (const std::string& file : {readable1, readable2}) ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  // Mode 0 makes this file unreadable for a non-root user, so only this file fails to open and the
  // two readable copies still group.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child gets the parent's environment, with XDG_CACHE_HOME pointing at the prepared cache
  // directory.
  environment.insert("XDG_CACHE_HOME", q(cache));
  process.setProcessEnvironment(environment);
  process.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TANDREL_CLI_PATH,
                            "dupes", q(folder.path("tree"))});
  ASSERT_TRUE(process.waitForFinished(120000));
  const std::string out = process.readAllStandardOutput().toStdString();
  const std::string err = process.readAllStandardError().toStdString();
  // Exit code 0 despite the skipped file: an unreadable copy is reported on stderr, not treated as
  // a failure.
  EXPECT_EQ(process.exitCode(), 0) << err;
  EXPECT_EQ(out.find(locked), std::string::npos) << out;
  EXPECT_NE(out.find(readable1 + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(readable2 + "\n"), std::string::npos) << out;
  // The reason is the system's own, in Japanese.
  EXPECT_NE(err.find("除外: " + locked + " ("), std::string::npos) << err;
  EXPECT_NE(err.find("権限"), std::string::npos) << err;
}

}  // namespace
}  // namespace tandrel
