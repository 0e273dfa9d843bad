// The desktop services hand each path to the child process as one argument, never through a
// shell. A fake xdg-open first on PATH records the arguments it receives.

#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_services.h"

namespace tandrel {
namespace {

// Installs a recording xdg-open in front of PATH and works in a fresh current folder; restores
// both afterwards.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    bin_ = sandbox_.filePath("bin");
    work_ = sandbox_.filePath("work");
    calls_ = sandbox_.filePath("calls");
    ASSERT_TRUE(QDir().mkpath(bin_) && QDir().mkpath(work_) && QDir().mkpath(calls_));
    QFile script(bin_ + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\n"
        "out=\"$FAKE_OPENER_CALLS/call.$$\"\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
        "mv \"$out.part\" \"$out\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    old_path_ = qgetenv("PATH");
    qputenv("PATH", (bin_ + ":").toLocal8Bit() + old_path_);
    qputenv("FAKE_OPENER_CALLS", calls_.toLocal8Bit());
    old_cwd_ = QDir::currentPath();
    QDir::setCurrent(work_);
  }
  void TearDown() override {
    qputenv("PATH", old_path_);
    QDir::setCurrent(old_cwd_);
  }

  // The argument lists of the finished calls; waits (bounded) until `count` calls are recorded.
  std::vector<std::vector<QString>> wait_for_calls(int count) {
    for (int i = 0; i < 500; ++i) {
      if (QDir(calls_).entryList({"call.*"}, QDir::Files).size() >= count &&
          QDir(calls_).entryList({"*.part"}, QDir::Files).isEmpty())
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::vector<QString>> calls;
    for (const QString& name : QDir(calls_).entryList({"call.*"}, QDir::Files)) {
      if (name.endsWith(".part")) continue;
      QFile file(calls_ + "/" + name);
      if (!file.open(QIODevice::ReadOnly)) continue;
      std::vector<QString> args;
      for (const QByteArray& arg : file.readAll().split('\0')) {
        if (!arg.isEmpty()) args.push_back(QFile::decodeName(arg));
      }
      calls.push_back(args);
    }
    return calls;
  }

  QTemporaryDir sandbox_;
  QString bin_, work_, calls_, old_cwd_;
  QByteArray old_path_;
};

TEST_F(FakeOpener, OpenPassesEachHostileNameAsOneAbsoluteArgument) {
  struct Case {
    std::string path;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"/tmp/$(touch x).png", "/tmp/$(touch x).png"},
      {"/tmp/a;b", "/tmp/a;b"},
      {"/tmp/it's \"quoted\" `id`.txt", "/tmp/it's \"quoted\" `id`.txt"},
      {"-rf", QDir(work_).absoluteFilePath("-rf")},
      {"--help.png", QDir(work_).absoluteFilePath("--help.png")},
      {"/tmp/日本語 ファイル.jpg", "/tmp/日本語 ファイル.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QDir(calls_).removeRecursively();
    QDir().mkpath(calls_);
    ASSERT_TRUE(open_with_default_application(c.path));
    const auto calls = wait_for_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(calls[0][0], c.expected);
  }
  EXPECT_FALSE(QFileInfo::exists(work_ + "/x"));
  EXPECT_FALSE(QFileInfo::exists(bin_ + "/x"));
}

TEST_F(FakeOpener, RevealWithoutFileManagerOpensTheParentFolder) {
  if (QDBusConnection::sessionBus().isConnected()) {
    GTEST_SKIP() << "a session bus is present; the file manager would answer";
  }
  ASSERT_TRUE(reveal_in_file_manager("/srv/photos/a;b $(touch x).png"));
  const auto calls = wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 1u);
  EXPECT_EQ(calls[0][0], "/srv/photos");
  EXPECT_FALSE(QFileInfo::exists(work_ + "/x"));
}

TEST(PathArgument, KeepsAbsolutePathsAndAnchorsRelativeOnes) {
  EXPECT_EQ(path_argument("/a/../b/c.txt"), "/a/../b/c.txt");
  EXPECT_EQ(path_argument("-x"), QDir::current().absoluteFilePath("-x"));
  EXPECT_TRUE(path_argument("-x").startsWith('/'));
}

// The trash lands under XDG_DATA_HOME, which the test points into its own folder.
TEST(MoveToTrash, MovesTheFileOrReportsWhy) {
  QTemporaryDir sandbox;
  ASSERT_TRUE(sandbox.isValid());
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
  EXPECT_TRUE(QFileInfo::exists(sandbox.filePath("data/Trash/files/doomed;file.txt")));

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
