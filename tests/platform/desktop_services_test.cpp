// The desktop services hand each path to the child process as one argument, never through a
// shell. A fake xdg-open first on PATH records the arguments it receives.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/fake_opener.h"

namespace tandrel {
namespace {

// Each test gets a fresh FakeOpener: a recording xdg-open first on PATH, and its work folder as
// the current folder. SetUp stops the test if the temporary folder could not be made.
class DesktopServices : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(opener_.valid()); }
  testing::FakeOpener opener_;
};

TEST_F(DesktopServices, OpenPassesEachHostileNameAsOneAbsoluteArgument) {
  struct Case {
    std::string path;
    QString expected;
  };
  // Relative names are made absolute against the fixture's work folder. A name that is not UTF-8
  // goes as a file URI with its exact bytes escaped, for example 0xE9 becomes %E9, a space %20,
  // `$` %24, and the parentheses %28 and %29.
  const std::vector<Case> cases = {
      {"/tmp/$(touch x).png", "/tmp/$(touch x).png"},
      {"/tmp/a;b", "/tmp/a;b"},
      {"/tmp/it's \"quoted\" `id`.txt", "/tmp/it's \"quoted\" `id`.txt"},
      {"-rf", QDir(opener_.work_dir()).absoluteFilePath("-rf")},
      {"--help.png", QDir(opener_.work_dir()).absoluteFilePath("--help.png")},
      {"/tmp/日本語 ファイル.jpg", "/tmp/日本語 ファイル.jpg"},
      {"/tmp/caf\xE9 $(id).jpg", "file:///tmp/caf%E9%20%24%28id%29.jpg"},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Old records are cleared so wait_for_calls counts only this case's call.
    opener_.forget_calls();
    ASSERT_TRUE(open_with_default_application(c.path));
    const auto calls = opener_.wait_for_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(calls[0][0], c.expected);
  }
  // `x` existing in either folder would mean a shell ran `$(touch x)`.
  EXPECT_FALSE(QFileInfo::exists(opener_.work_dir() + "/x"));
  EXPECT_FALSE(QFileInfo::exists(opener_.bin_dir() + "/x"));
}

TEST_F(DesktopServices, RevealWithoutFileManagerOpensTheParentFolder) {
  if (testing::file_manager_could_answer()) {
    GTEST_SKIP() << "a file manager on the session bus would answer";
  }
  // Without a file manager the reveal opens the parent folder: "/srv/photos" for this name.
  ASSERT_TRUE(reveal_in_file_manager("/srv/photos/a;b $(touch x).png"));
  const auto calls = opener_.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 1u);
  EXPECT_EQ(calls[0][0], "/srv/photos");
  EXPECT_FALSE(QFileInfo::exists(opener_.work_dir() + "/x"));

  opener_.forget_calls();
  // A relative name's parent is the current folder, the fixture's work folder.
  ASSERT_TRUE(reveal_in_file_manager("-top.png"));
  const auto relative = opener_.wait_for_calls(1);
  ASSERT_EQ(relative.size(), 1u);
  EXPECT_EQ(relative[0], std::vector<QString>{QDir::currentPath()});
}

TEST(PathArgument, AbsoluteTextOrAByteExactUri) {
  const QString here = QDir::currentPath();
  // Absolute text is kept without folding "..", and a relative name is joined to the current
  // folder. Non-UTF-8 bytes force the URI form, where `#` becomes %23 and `%` becomes %25.
  const std::vector<std::pair<std::string, QString>> cases = {
      {"/a/../b/c.txt", "/a/../b/c.txt"},
      {"-x", here + "/-x"},
      {"/写真/a b.jpg", "/写真/a b.jpg"},
      // Latin-1 bytes of "café" are not UTF-8: only the URI carries them exactly.
      {"/tmp/caf\xE9 #1%.txt", "file:///tmp/caf%E9%20%231%25.txt"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path_argument(path), expected) << path;
}

// The trash lands under XDG_DATA_HOME, which the test points into its own folder.
TEST(MoveToTrash, MovesTheFileOrReportsWhy) {
  QTemporaryDir sandbox;
  ASSERT_TRUE(sandbox.isValid());
  // qgetenv returns a null array when the variable is unset. That decides at the end whether to
  // unset it or restore it.
  const QByteArray old_data_home = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", sandbox.filePath("data").toLocal8Bit());
  QDir().mkpath(sandbox.filePath("data"));

  const QString victim = sandbox.filePath("doomed;file.txt");
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  QString reason;
  EXPECT_TRUE(move_to_trash(QFile::encodeName(victim).toStdString(), &reason));
  EXPECT_FALSE(QFileInfo::exists(victim));
  // The trashed file keeps its name, `;` included, under `data/Trash/files`.
  EXPECT_TRUE(QFileInfo::exists(sandbox.filePath("data/Trash/files/doomed;file.txt")));

  // The file is already gone, so a second move fails and must fill in a reason.
  EXPECT_FALSE(move_to_trash(QFile::encodeName(victim).toStdString(), &reason));
  EXPECT_FALSE(reason.isEmpty());

  if (old_data_home.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", old_data_home);
  }
}

}  // namespace
}  // namespace tandrel
