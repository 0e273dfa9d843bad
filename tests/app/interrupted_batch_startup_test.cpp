// At start-up the program finds a batch of file operations that a crash cut short and offers, in
// one question, to undo its finished steps; nothing else in the journal folder can stop it.

#include "app/application.h"
#include "app/main_window.h"
#include "core/task_queue.h"
#include "fileops/operation_journal.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {
namespace {

std::string base64(const std::string& bytes) {
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

TEST(StartUpReview, ABatchCutShortIsOfferedInOneQuestionAndUndone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  std::optional<std::string> old_state;
  if (const char* old = std::getenv("XDG_STATE_HOME")) old_state = old;
  const std::string root = dir.path().toStdString();
  ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);

  // A rename of a.txt to b.txt that was done, in a batch whose process died before its end.
  const std::string from = root + "/a.txt";
  const std::string to = root + "/b.txt";
  std::ofstream(to) << "renamed";
  const std::optional<FileIdentity> identity = identity_of(to);
  ASSERT_TRUE(identity);
  std::filesystem::create_directories(root + "/state/tandrel/journal");
  // A FIFO under a journal's name, which no reader may wait on: the start-up reads past it.
  ASSERT_EQ(::mkfifo((root + "/state/tandrel/journal/20270101-000000-000000.journal").c_str(), 0600), 0);
  std::ofstream(root + "/state/tandrel/journal/20260101-000000-000000.journal")
      << "TANDREL-JOURNAL 1 rename " << std::time(nullptr) << " 1\n"
      << "S 1 rename " << base64(from) << " " << base64(to) << " -\n"
      << "D 1 " << identity->device << " " << identity->inode << " " << identity->size << " "
      << identity->mtime_seconds << " " << identity->mtime_nanoseconds << "\n";

  {
    testing::ScriptedDialogs dialogs;
    dialogs.yes_no_answers = {true};
    std::unique_ptr<MainWindow> window(start_application(*qApp));
    QElapsedTimer clock;
    clock.start();
    while (dialogs.calls.size() < 2 && clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      process_ui_tasks();
    }
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].kind, "yes_no");
    EXPECT_TRUE(dialogs.calls[0].text.contains("完了した 1 件の操作を元に戻しますか？"))
        << dialogs.calls[0].text.toStdString();
    EXPECT_TRUE(dialogs.calls[1].text.startsWith("元に戻しました\n成功: 1件\n失敗: 0件"));
    struct stat st {};
    EXPECT_EQ(::lstat(from.c_str(), &st), 0);
    EXPECT_NE(::lstat(to.c_str(), &st), 0);
    EXPECT_TRUE(interrupted_batches().empty());
  }

  if (old_state) ::setenv("XDG_STATE_HOME", old_state->c_str(), 1);
  else ::unsetenv("XDG_STATE_HOME");
  QDir::setCurrent(previous);
}

}  // namespace
}  // namespace tandrel
