// Folders the user may not enter or read, walked as an unprivileged user: the suite runs as
// root, who reads everything, so tandrel-cli runs here under setpriv as nobody.

#include "platform/child_process.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

struct CliRun {
  std::string out;
  std::vector<std::string> lines;  // standard error without the line that gives the time taken
};

CliRun run_as_nobody(const std::vector<std::string>& search_args, bool with_find,
                     const std::string& working_folder = "/") {
  QProcess process;
  // Entered as root before the switch to nobody, so the search may start in a folder that
  // nobody may not read.
  process.setWorkingDirectory(QString::fromStdString(working_folder));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("TANDREL_WALKER");
  if (with_find) environment.insert("TANDREL_WALKER", "find");
  process.setProcessEnvironment(environment);
  QStringList args{"--reuid=nobody", "--regid=nogroup", "--clear-groups", TANDREL_CLI_PATH, "search", "-0"};
  for (const auto& arg : search_args) args << QString::fromStdString(arg);
  process.start("setpriv", args);
  process.waitForFinished(120000);
  CliRun run;
  run.out = process.readAllStandardOutput().toStdString();
  const std::string err = process.readAllStandardError().toStdString();
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    if (line.find("所要時間") == std::string::npos) run.lines.push_back(line);
    start = end + 1;
  }
  return run;
}

class DeniedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    QProcess probe;
    probe.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TANDREL_CLI_PATH, "--version"});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
      GTEST_SKIP() << "nobody cannot run " TANDREL_CLI_PATH " (a build folder under a private home)";
    }
    std::string pattern = "/tmp/tandrel-denied-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    for (const char* file :
         {"open/a.txt", "open/sub/b.txt", "open/sub/locked/h.txt", "closed/c.txt",
          "search-only/d.txt", "search-only/deeper/e.txt", "read-only/f.txt",
          "read-only/inner/g.txt", "read-only/inner/more/i.txt", "open/z-unreadable-file.txt"}) {
      const std::string path = root_ + "/" + file;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    for (const char* folder : {"open", "open/sub", "search-only/deeper", "read-only/inner",
                               "read-only/inner/more"}) {
      chmod((root_ + "/" + folder).c_str(), 0755);
    }
    chmod((root_ + "/open/z-unreadable-file.txt").c_str(), 0000);
    chmod((root_ + "/open/sub/locked").c_str(), 0000);
    chmod((root_ + "/closed").c_str(), 0000);
    chmod((root_ + "/search-only").c_str(), 0311);
    chmod((root_ + "/read-only").c_str(), 0644);
  }
  void TearDown() override {
    if (root_.empty()) return;
    ChildCommand remove;
    remove.args = {"rm", "-rf", "--", root_};
    run_child(remove, std::chrono::seconds(60));
  }
  std::string root_;
};

TEST_F(DeniedTree, WalkerListsAndCountsExactlyAsFind) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--folder", root_},
           {"--folder", root_, "--no-subfolders"},
           {"--folder", root_ + "/read-only"},
           {"--folder", root_ + "/read-only", "--no-subfolders"},
           {"--folder", root_ + "/search-only"},
           {"--folder", root_ + "/closed"},
           {"--folder", root_ + "/closed/c.txt"},
           {"--folder", root_ + "/open/sub/locked/"},
           {"--folder", root_, "--keyword", "txt", "--size-max", "1"}}) {
    SCOPED_TRACE(args[1] + (args.size() > 2 ? " " + args[2] : ""));
    const CliRun walker = run_as_nobody(args, false);
    const CliRun find = run_as_nobody(args, true);
    EXPECT_EQ(walker.out, find.out);
    EXPECT_EQ(walker.lines, find.lines);
  }
  const CliRun whole = run_as_nobody({"--folder", root_}, false);
  EXPECT_THAT(whole.lines, Contains(HasSubstr("⚠ 許可がなく中を調べられなかったフォルダ/ファイル: ")));
  // read-only/f.txt is listed, but its status cannot be read (the search job always has the
  // date test on), so it is excluded and counted.
  EXPECT_THAT(whole.lines, Contains("⚠ 情報を読めず除外したファイル: 1件"));
  EXPECT_THAT(whole.out, HasSubstr("/open/z-unreadable-file.txt"));
}

// The two sources of paths give the same lines where find's error output could mislead a count:
// a missing start folder with the words of a denial in its name, and a search started from a
// folder nobody may read, which find cannot return to.
TEST_F(DeniedTree, DenialsAreCountedTheSameFromAnyFolderAndForAnyName) {
  const std::string one_denied = "⚠ 許可がなく中を調べられなかったフォルダ/ファイル: 1件";
  const std::string any_denied = "⚠ 許可がなく中を調べられなかったフォルダ/ファイル: ";
  const struct {
    const char* label;
    std::string working_folder;
    std::string folder;
    std::string denial;  // the start of the expected denial line; empty: none
  } cases[] = {
      {"a denied folder inside", "/", root_ + "/open", one_denied},
      {"missing, named like a denial", "/", root_ + "/Permission denied", ""},
      {"missing, named like find's whole line", "/", root_ + "/x': Permission denied", ""},
      {"started in a folder nobody may read", root_ + "/closed", root_ + "/open", one_denied},
      {"relative, from a folder nobody may read", root_ + "/search-only", "deeper", ""},
      {"relative, from a folder nobody may enter", root_ + "/closed", "c.txt", one_denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> args{"--folder", c.folder};
    const CliRun walker = run_as_nobody(args, false, c.working_folder);
    const CliRun find = run_as_nobody(args, true, c.working_folder);
    EXPECT_EQ(walker.out, find.out);
    EXPECT_EQ(walker.lines, find.lines);
    if (c.denial.empty()) {
      EXPECT_THAT(walker.lines, Not(Contains(HasSubstr(any_denied))));
    } else {
      EXPECT_THAT(walker.lines, Contains(HasSubstr(c.denial)));
    }
  }
  const CliRun relative = run_as_nobody({"--folder", "deeper"}, true, root_ + "/search-only");
  // The record ends with the path as typed, not the absolute one find was given.
  EXPECT_THAT(relative.out, HasSubstr(std::string(",deeper/e.txt") + '\0'));
}

}  // namespace
}  // namespace tandrel
