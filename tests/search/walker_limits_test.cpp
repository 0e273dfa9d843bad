// The walker under a tight limit of open files: it reads fewer folders at once and still lists
// everything, without a line about folders it could not open.

#include "fixture_files.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace tandrel {
namespace {

using testing::TempTree;

// Every line outside the walker_permission_test.cpp file is written to standard output while these
// tests run, so nothing else needs to be captured.
struct SearchRun {
  std::string out;
  std::string err;
};

// Runs program with any inherited TANDREL_WALKER removed, sets it to find only when with_find is
// true, waits up to 120 s and gives back everything written to standard output and error.
SearchRun search(const QString& program, QStringList args, bool with_find) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("TANDREL_WALKER");
  if (with_find) environment.insert("TANDREL_WALKER", "find");
  process.setProcessEnvironment(environment);
  process.start(program, args);
  process.waitForFinished(120000);
  return {process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

TEST(WalkerLimits, FewOpenFilesStillListEverything) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is missing";
  TempTree tree;
  for (int a = 0; a < 30; ++a) {
    for (int b = 0; b < 10; ++b) tree.write("t/a" + std::to_string(a) + "/b" + std::to_string(b) + "/f.txt");
  }
  const QString folder = QString::fromStdString(tree.path("t"));
  // The reference listing comes from find; the limited runs below use the built-in walker, so
  // equal output means the walker lost nothing under the limit.
  const SearchRun expected = search(TANDREL_CLI_PATH, {"search", "-0", "--folder", folder}, true);
  ASSERT_NE(expected.out, "");
  // prlimit sets soft:hard limits on open files for the child; the tree has 30 folders holding 10
  // subfolders each, 330 folders in all, far more than 10.
  for (const char* limit : {"--nofile=10:10", "--nofile=16:16", "--nofile=32:32"}) {
    SCOPED_TRACE(limit);
    const SearchRun limited = search("prlimit", {limit, TANDREL_CLI_PATH, "search", "-0", "--folder", folder}, false);
    EXPECT_EQ(limited.out, expected.out);
    EXPECT_THAT(limited.err, ::testing::Not(::testing::HasSubstr("⚠")));
  }
}

}  // namespace
}  // namespace tandrel
