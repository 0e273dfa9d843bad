// Copy and move of the selected hits into a chosen folder: questions, terminal lines, counters
// and the summary box.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include "fileops/file_operation.h"
#include "fileops/fs_reason.h"
#include "fileops/path_text.h"
#include "fileops_fixture.h"
#include "support/scripted_dialogs.h"

namespace tandrel {
namespace {

using testing::exists;
using testing::read_all;
using testing::Scratch;
using testing::ScriptedDialogs;
using testing::TerminalLines;

// Converts a byte path into the text the dialogs, terminal lines and summary box show, so that
// every expected string is built the same way as the program's own.
QString text(const std::string& bytes) { return path_text(bytes); }

// Each test gets its own journal folder, scratch folder, scripted answers and captured terminal
// lines; all four are members, so each is set up before the test body and torn down after it.
class FileOperationTest : public ::testing::Test {
 protected:
  // Runs the command with yes to the question and `folder` chosen; returns the summary box text.
  QString run(const std::vector<std::string>& files, const char* op, const std::string& folder) {
    // The answers are used in order: one yes for the confirmation, then `folder` for the folder
    // choice.
    dialogs_.yes_no_answers = {true};
    dialogs_.path_answers = {text(folder)};
    execute_file_operation(files, op, nullptr);
    // Returns empty when no dialog was shown, so that `back()` is never called on an empty list.
    EXPECT_FALSE(dialogs_.calls.empty());
    if (dialogs_.calls.empty()) return {};
    // The summary box is the last dialog of a completed run.
    EXPECT_EQ(dialogs_.calls.back().kind, "information");
    EXPECT_EQ(dialogs_.calls.back().title, "完了");
    return dialogs_.calls.back().text;
  }

  testing::JournalHome journal_home_;
  Scratch scratch_;
  ScriptedDialogs dialogs_;
  TerminalLines terminal_;
};

TEST_F(FileOperationTest, CopyAsksChoosesAndReportsEachFile) {
  scratch_.folder("src");
  const std::string first = scratch_.file("src/a.txt", "A");
  const std::string second = scratch_.file("src/b.txt", "B");
  const std::string destination = scratch_.folder("dest");

  const QString summary = run({first, second}, "copy", destination);
  // Three dialogs for a completed run: the question, the folder choice and the summary box.
  ASSERT_EQ(dialogs_.calls.size(), 3u);
  EXPECT_EQ(dialogs_.calls[0].kind, "yes_no");
  EXPECT_EQ(dialogs_.calls[0].title, "確認");
  EXPECT_EQ(dialogs_.calls[0].text, "選択された 2 件のファイルをコピーしますか？");
  EXPECT_EQ(dialogs_.calls[1].kind, "choose_folder");
  EXPECT_EQ(dialogs_.calls[1].title, "コピー先のフォルダを選択してください");
  EXPECT_EQ(summary, "処理完了\n成功: 2件\nスキップ: 0件\nエラー: 0件");
  // The start line gives the count and the destination, each file gets a line under its base name,
  // and the end line lists success, failure and skip in that order, unlike the box, which lists
  // skips before errors.
  EXPECT_EQ(terminal_.take(),
            QStringList({"--- ファイルコピー開始 ---\n対象: 2件, 先: " + text(destination),
                         "コピー完了: a.txt", "コピー完了: b.txt",
                         "--- ファイルコピー終了 (成功:2, 失敗:0, スキップ:0) ---"}));
  EXPECT_EQ(read_all(destination + "/a.txt"), "A");
  // A copy leaves the source as it was.
  EXPECT_EQ(read_all(first), "A");
}

// Both `upper` and `lower` are called same.txt: the first moves and takes the name, so the second
// is skipped. The file named album meets a folder of that name in the destination and is skipped
// too. `gone` never existed: it gets an entry in the box's error details but no line of its own in
// the terminal.
TEST_F(FileOperationTest, MoveSkipsWhatExistsAndReportsMissingFilesInTheBoxOnly) {
  scratch_.folder("one");
  scratch_.folder("two");
  const std::string destination = scratch_.folder("dest");
  const std::string upper = scratch_.file("one/same.txt", "upper");
  const std::string lower = scratch_.file("two/same.txt", "lower");
  const std::string folder_named = scratch_.file("one/album", "file");
  scratch_.folder("dest/album");
  const std::string gone = scratch_.path("one/deleted.txt");

  const QString summary = run({upper, lower, folder_named, gone}, "move", destination);
  // Trace: 1 moved (upper), 2 skipped (lower, album), 1 error (gone).
  EXPECT_EQ(summary, "処理完了\n成功: 1件\nスキップ: 2件\nエラー: 1件\n\n--- エラー詳細 ---\n"
                     "見つかりません: " + text(gone));
  EXPECT_EQ(terminal_.take(),
            QStringList({"--- ファイル移動開始 ---\n対象: 4件, 先: " + text(destination),
                         "移動完了: same.txt", "スキップ: same.txt", "スキップ: album",
                         "--- ファイル移動終了 (成功:1, 失敗:1, スキップ:2) ---"}));
  // The first of the two same-named files is the one that arrives; the second stays where it was.
  EXPECT_EQ(read_all(destination + "/same.txt"), "upper");
  EXPECT_EQ(read_all(lower), "lower");
  EXPECT_TRUE(exists(folder_named));

  // The same rows again: the moved file is gone from where the row says.
  dialogs_.calls.clear();
  // `calls` was cleared so that `run` reads this run's summary box; the moved file's old path now
  // counts as not found.
  const QString again = run({upper}, "move", destination);
  EXPECT_TRUE(again.endsWith("見つかりません: " + text(upper)));
}

TEST_F(FileOperationTest, TheOwnFolderSkipsForCopyAndMoveAlike) {
  const std::string file = scratch_.file("a.txt", "a");
  for (const char* op : {"copy", "move"}) {
    SCOPED_TRACE(op);
    // `scratch_.path()` with no argument is the folder that already holds a.txt, so the
    // destination is the file's own folder.
    EXPECT_EQ(run({file}, op, scratch_.path()), "処理完了\n成功: 0件\nスキップ: 1件\nエラー: 0件");
    EXPECT_EQ(read_all(file), "a");
  }
}

// Trace of the dialog count: an empty list gives one information box and asks nothing; answering
// no ends after the question (one call); yes followed by a cancelled folder choice ends after two
// more calls. That makes 4.
TEST_F(FileOperationTest, QuestionsAnsweredNoOrCancelledDoNothing) {
  const std::string file = scratch_.file("a.txt", "a");
  execute_file_operation({}, "copy", nullptr);
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(dialogs_.calls[0].kind, "information");
  EXPECT_EQ(dialogs_.calls[0].title, "情報");
  EXPECT_EQ(dialogs_.calls[0].text, "対象ファイルが選択されていません。");

  dialogs_.yes_no_answers = {false};
  execute_file_operation({file}, "move", nullptr);
  dialogs_.yes_no_answers = {true};
  dialogs_.path_answers = {std::nullopt};
  execute_file_operation({file}, "move", nullptr);
  EXPECT_EQ(dialogs_.calls.size(), 4u);
  // No terminal line is written in any of these three runs.
  EXPECT_TRUE(terminal_.take().isEmpty());
  EXPECT_TRUE(exists(file));
}

// Seven missing files: the box shows the first five details and "...他 2件" for the remaining 7 - 5
// = 2.
TEST_F(FileOperationTest, FailuresAreCountedWithTheFirstFiveDetails) {
  std::vector<std::string> files;
  for (int i = 0; i < 7; ++i) files.push_back(scratch_.path("missing" + std::to_string(i)));
  const QString summary = run(files, "copy", scratch_.folder("dest"));
  QString expected = "処理完了\n成功: 0件\nスキップ: 0件\nエラー: 7件\n\n--- エラー詳細 ---\n";
  // Each listed detail ends in a newline, and the closing "...他" line does not.
  for (int i = 0; i < 5; ++i) expected += "見つかりません: " + text(files[i]) + "\n";
  expected += "...他 2件";
  EXPECT_EQ(summary, expected);
  // The end line still counts all seven failures, although no file got a line of its own.
  EXPECT_EQ(terminal_.take().last(), "--- ファイルコピー終了 (成功:0, 失敗:7, スキップ:0) ---");
}

TEST_F(FileOperationTest, AFailureIsADetailAndATerminalLine) {
  const std::string file = scratch_.file("a.txt", "a");
  // Only the Act step fails, with ENOSPC; every other step goes through.
  testing::FaultHook hook([](FsStep step, const std::string&) {
    return step == FsStep::Act ? ENOSPC : 0;
  });
  const std::string destination = scratch_.folder("dest");
  // The same detail text, "エラー (name): reason", appears both in the box and among the terminal
  // lines.
  const QString detail = "エラー (a.txt): " + fs_reason(ENOSPC);
  EXPECT_TRUE(run({file}, "copy", destination).endsWith("--- エラー詳細 ---\n" + detail));
  EXPECT_TRUE(terminal_.take().contains(detail));
}

// A hit that is a symbolic link to nothing is there, so it fails with its own reason rather
// than as not found.
TEST_F(FileOperationTest, ADanglingLinkFailsWithItsReasonNotAsMissing) {
  const std::string link = scratch_.path("dangling.txt");
  // The target does not exist, so the link points at nothing while the link itself is present.
  ASSERT_EQ(::symlink("no-such-target", link.c_str()), 0);
  const std::string destination = scratch_.folder("dest");
  const QString box = run({link}, "copy", destination);
  EXPECT_FALSE(box.contains("見つかりません: ")) << box.toStdString();
  // The reason is ENOENT's text, raised by the copy itself, not the not-found line.
  EXPECT_TRUE(box.endsWith("エラー (dangling.txt): " + fs_reason(ENOENT))) << box.toStdString();
}

TEST_F(FileOperationTest, AwkwardNamesArriveUnderTheirOwnBytes) {
  scratch_.folder("src");
  // A space, quotes, a leading dash, a newline and bytes that are not UTF-8. Each file holds its
  // own name, so reading a destination back shows that every name reached its own contents.
  const std::vector<std::string> names = {"with space.txt", "it's \"quoted\".txt", "-rf",
                                          "line\nbreak.txt", "not-utf8-\xff\xfe.txt"};
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(scratch_.file("src/" + name, name));
  for (const char* op : {"copy", "move"}) {
    SCOPED_TRACE(op);
    // Copy runs first and leaves the sources in src, so the move that follows still finds them;
    // each operation gets its own destination folder.
    const std::string into = scratch_.folder(std::string("dest-") + op);
    EXPECT_EQ(run(files, op, into), "処理完了\n成功: 5件\nスキップ: 0件\nエラー: 0件");
    for (const std::string& name : names) EXPECT_EQ(read_all(into + "/" + name), name) << name;
  }
}

}  // namespace
}  // namespace tandrel
