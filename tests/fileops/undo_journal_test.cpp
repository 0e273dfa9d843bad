// The journal of file operations on its own: exact paths whatever their bytes, a torn last
// record, retention, a process killed in the middle of a batch or of its undo, and the same undo
// from tandrel-cli.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <functional>

#include "fileops/file_operation.h"
#include "fileops/file_transfer.h"
#include "fileops/file_undo_command.h"
#include "fileops/journal_undo.h"
#include "fileops/operation_journal.h"
#include "fileops/path_text.h"
#include "support/cli_run.h"
#include "support/scripted_dialogs.h"
#include "undo_fixture.h"

namespace tandrel {
namespace {

using testing::exists;
using testing::JournalHome;
using testing::read_all;
using testing::Scratch;
using testing::ScriptedDialogs;
using testing::snapshot;
using testing::TerminalLines;
using testing::TreeSnapshot;

const std::vector<std::string> NAMES = {"a.txt", "line\nfeed.txt", "caf\xE9.txt", "d.txt",
                                        "e.txt"};

class UndoJournalTest : public ::testing::Test {
 protected:
  // The five files in work/ and an empty dest/.
  std::vector<std::string> make_files() {
    scratch_.folder("work");
    scratch_.folder("dest");
    std::vector<std::string> paths;
    for (const std::string& name : NAMES) paths.push_back(scratch_.file("work/" + name, "content of " + name));
    return paths;
  }
  TreeSnapshot tree() const { return snapshot({scratch_.path("work"), scratch_.path("dest")}); }

  JournalHome journal_home_;
  Scratch scratch_;
  ScriptedDialogs dialogs_;
  TerminalLines terminal_;
};

// A move batch in this process, journalled as the window journals it.
std::optional<std::string> move_batch(const std::vector<std::string>& files, const std::string& folder) {
  BatchJournal journal(JournalKind::Move, {});
  transfer_files(files, false, folder, &journal);
  return journal.finish();
}

TEST_F(UndoJournalTest, PathsComeBackByteForByteWhateverTheirBytes) {
  const std::vector<std::string> files = make_files();
  const std::optional<std::string> id = move_batch(files, scratch_.path("dest"));
  ASSERT_TRUE(id);
  const std::optional<JournalBatch> batch = read_batch(*id);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->kind, JournalKind::Move);
  EXPECT_TRUE(batch->ended);
  ASSERT_EQ(batch->steps.size(), NAMES.size());
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    EXPECT_EQ(batch->steps[i].from, files[i]);
    EXPECT_EQ(batch->steps[i].to, scratch_.path("dest/" + NAMES[i]));
    EXPECT_TRUE(batch->steps[i].done);
    EXPECT_EQ(batch->steps[i].result, identity_of(scratch_.path("dest/" + NAMES[i])));
  }
  // One record per line: the line feed of a name never splits one.
  const std::string text = read_all(batch->file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 2 * 5 + 1);
}

TEST_F(UndoJournalTest, ATornLastRecordIsIgnored) {
  const std::vector<std::string> files = make_files();
  const std::optional<std::string> id = move_batch({files[0], files[1]}, scratch_.path("dest"));
  ASSERT_TRUE(id);
  const std::string file = read_batch(*id)->file;
  // A crash while writing: half a record at the end.
  std::ofstream(file, std::ios::app) << "U 2";
  const std::optional<JournalBatch> batch = read_batch(*id);
  ASSERT_TRUE(batch);
  EXPECT_FALSE(batch->steps[1].undone);
  EXPECT_EQ(batch->undoable_steps(), 2u);
}

TEST_F(UndoJournalTest, RetentionKeepsTheNewestHundredOrThirtyDaysWhicheverIsMore) {
  const std::string folder = journal_home_.folder();
  std::filesystem::create_directories(folder);
  const std::time_t now = std::time(nullptr);
  // 110 old batches (40 days) and 5 recent ones below them in id order, so that the recent ones
  // fall beyond the newest hundred.
  const auto make = [&](const std::string& id, std::time_t when) {
    const std::string file = folder + "/" + id + ".journal";
    std::ofstream(file) << "TANDREL-JOURNAL 1 copy " << when << " 1\nE\n";
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  };
  for (int i = 0; i < 5; ++i) make("20000101-000000-00000" + std::to_string(i), now - 3600);
  for (int i = 0; i < 110; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "20100101-000000-%06d", i);
    make(id, now - 40 * 24 * 3600);
  }
  prune_journal(now);
  const std::vector<JournalBatch> kept = list_batches();
  ASSERT_EQ(kept.size(), 105u);  // the newest hundred, and the five recent ones beyond them
  EXPECT_EQ(kept.front().id, "20100101-000000-000109");
  EXPECT_EQ(kept.back().id, "20000101-000000-000000");
}

// Runs `work` in a child process and returns how it ended: the exit code, or minus the signal.
int in_child(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    // A child that hangs ends by the alarm and fails the test instead of stalling the suite.
    ::alarm(60);
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// The child moves the files and is killed just before the third: two steps done, the third
// recorded but never done.
int kill_in_the_middle_of_a_move(const std::vector<std::string>& files, const std::string& folder) {
  return in_child([&] {
    int acts = 0;
    set_fs_fault_hook([&acts](FsStep step, const std::string&) {
      if (step == FsStep::Act && ++acts == 3) ::raise(SIGKILL);
      return 0;
    });
    move_batch(files, folder);
  });
}

TEST_F(UndoJournalTest, ABatchKilledBetweenTwoStepsIsFoundAndItsFinishedStepsUndone) {
  const std::vector<std::string> files = make_files();
  const TreeSnapshot before = tree();
  ASSERT_EQ(kill_in_the_middle_of_a_move(files, scratch_.path("dest")), -SIGKILL);
  EXPECT_FALSE(exists(files[0]));
  EXPECT_FALSE(exists(files[1]));
  EXPECT_TRUE(exists(files[2]));

  const std::vector<JournalBatch> interrupted = interrupted_batches();
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_FALSE(interrupted[0].ended);
  EXPECT_EQ(interrupted[0].done_steps(), 2u);
  EXPECT_EQ(interrupted[0].unfinished_steps().size(), 3u);

  dialogs_.yes_no_answers = {true};
  review_interrupted_batches(nullptr);
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_EQ(dialogs_.calls[0].text,
            "前回、途中で終わったファイル操作があります。\n完了した 2 件の操作を元に戻しますか？\n"
            "(「いいえ」を選ぶと、そのまま残します)");
  EXPECT_TRUE(dialogs_.calls[1].text.startsWith("元に戻しました\n成功: 2件\n失敗: 0件"))
      << dialogs_.calls[1].text.toStdString();
  EXPECT_EQ(tree(), before);
  const QStringList lines = terminal_.take();
  const QStringList told = lines.filter("前回のファイル操作が途中で終わっています: 移動");
  ASSERT_EQ(told.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(told[0].endsWith("完了 2件, 中断 0件, 未着手 3件")) << told[0].toStdString();
  EXPECT_EQ(lines.filter("未完了").size(), 0);

  // Asked once: the next start finds nothing.
  EXPECT_TRUE(interrupted_batches().empty());
  review_interrupted_batches(nullptr);
  EXPECT_EQ(dialogs_.calls.size(), 2u);
}

// Killed in the middle of a copy. The copy is made as an unnamed file, so nothing half-made is
// left: the step counts as never begun. On a file system without unnamed files the half-made
// copy stands under its name; it is named in the terminal and left alone (it may not be ours).
// Either way the two finished copies are removed.
TEST_F(UndoJournalTest, ACopyKilledMidwayLeavesNothingHalfMadeOrTellsItAndTheFinishedCopiesGo) {
  for (const bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "unnamed files" : "no unnamed files");
    for (const std::string& name : NAMES) ::unlink(scratch_.path("dest/" + name).c_str());
    const std::vector<std::string> files = make_files();
    const std::string third = scratch_.path("dest/" + NAMES[2]);
    ASSERT_EQ(in_child([&] {
                set_fs_fault_hook([&](FsStep step, const std::string& at) {
                  if (step == FsStep::UnnamedFile && !unnamed_files) return EOPNOTSUPP;
                  if (step == FsStep::CopyRange && at == third) ::raise(SIGKILL);
                  return 0;
                });
                BatchJournal journal(JournalKind::Copy, {});
                transfer_files(files, true, scratch_.path("dest"), &journal);
              }),
              -SIGKILL);
    EXPECT_EQ(exists(third), !unnamed_files);
    dialogs_.yes_no_answers = {true};
    review_interrupted_batches(nullptr);
    const QStringList lines = terminal_.take();
    const char* counts = unnamed_files ? "完了 2件, 中断 0件, 未着手 3件" : "完了 2件, 中断 1件, 未着手 2件";
    EXPECT_EQ(lines.filter(counts).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("  未完了のコピー (不完全な可能性があります): " + path_text(third)).size(),
              unnamed_files ? 0 : 1)
        << lines.join('\n').toStdString();
    EXPECT_FALSE(exists(scratch_.path("dest/" + NAMES[0])));
    EXPECT_FALSE(exists(scratch_.path("dest/" + NAMES[1])));
    EXPECT_EQ(exists(third), !unnamed_files);
    for (const std::string& file : files) EXPECT_TRUE(exists(file));
    // Nothing of the copy is left in the folder but what was told.
    std::size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path("dest"))) {
      (void)entry;
      ++left;
    }
    EXPECT_EQ(left, unnamed_files ? 0u : 1u);
  }
}

TEST_F(UndoJournalTest, KeepingAnInterruptedBatchAsksNoMoreAndTheShellCanStillUndoIt) {
  const std::vector<std::string> files = make_files();
  const TreeSnapshot before = tree();
  ASSERT_EQ(kill_in_the_middle_of_a_move(files, scratch_.path("dest")), -SIGKILL);
  const TreeSnapshot half_done = tree();

  dialogs_.yes_no_answers = {false};
  review_interrupted_batches(nullptr);
  EXPECT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(tree(), half_done);
  EXPECT_TRUE(interrupted_batches().empty());

  const testing::CliRun listed = testing::run_cli({"undo", "--list"});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_TRUE(QString::fromUtf8(listed.out).contains("移動  2件  中断")) << listed.out.toStdString();
  const testing::CliRun undone = testing::run_cli({"undo"});
  EXPECT_EQ(undone.exit_code, 0) << undone.err.toStdString();
  EXPECT_EQ(tree(), before);
}

TEST_F(UndoJournalTest, AnUndoKilledBetweenTwoStepsGoesOnWhereItStopped) {
  const std::vector<std::string> files = make_files();
  const TreeSnapshot before = tree();
  const std::optional<std::string> id = move_batch(files, scratch_.path("dest"));
  ASSERT_TRUE(id);
  const int ended = in_child([&] {
    set_undo_step_hook([](std::size_t) {
      static int undone = 0;
      if (++undone == 2) ::raise(SIGKILL);
    });
    undo_batch(*id, {});
  });
  ASSERT_EQ(ended, -SIGKILL);
  EXPECT_EQ(read_batch(*id)->undoable_steps(), 3u);
  const UndoReport report = undo_batch(*id, {});
  EXPECT_EQ(report.undone, 3u);
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(read_batch(*id)->undoable_steps(), 0u);
}

TEST_F(UndoJournalTest, ABatchStillRunningIsNeitherInterruptedNorUndone) {
  const std::vector<std::string> files = make_files();
  BatchJournal running(JournalKind::Rename, {});
  const std::size_t step = running.begin_step(StepAction::Rename, files[0], files[0] + ".new");
  ASSERT_EQ(rename_no_replace(files[0], files[0] + ".new").outcome, TransferResult::Outcome::Done);
  running.step_done(step, files[0] + ".new");
  EXPECT_TRUE(interrupted_batches().empty());
  const std::vector<JournalBatch> batches = list_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(undo_batch(batches[0].id, {}).refused);
  EXPECT_TRUE(exists(files[0] + ".new"));
  running.finish();
  EXPECT_EQ(undo_batch(batches[0].id, {}).undone, 1u);
  EXPECT_TRUE(exists(files[0]));
}

TEST_F(UndoJournalTest, TheShellListsAndUndoesWithItsExitCodes) {
  const std::vector<std::string> files = make_files();
  const TreeSnapshot before = tree();
  const testing::CliRun empty = testing::run_cli({"undo"});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.err.toStdString(), "tandrel-cli undo: 元に戻せる操作がありません\n");

  const std::optional<std::string> first = move_batch({files[0], files[1]}, scratch_.path("dest"));
  const std::optional<std::string> second = move_batch({files[2]}, scratch_.path("dest"));
  ASSERT_TRUE(first && second);
  testing::CliRun listed = testing::run_cli({"undo", "--list"});
  ASSERT_EQ(listed.exit_code, 0);
  QStringList lines = QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QString::fromStdString(*second) + "  ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("  移動  1件  完了")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith("  移動  2件  完了")) << lines[1].toStdString();

  // Without an ID: the newest batch.
  testing::CliRun undone = testing::run_cli({"undo"});
  EXPECT_EQ(undone.exit_code, 0) << undone.err.toStdString();
  EXPECT_TRUE(exists(files[2]));
  EXPECT_FALSE(exists(files[0]));
  EXPECT_TRUE(QString::fromUtf8(undone.err).contains("元に戻しました\n成功: 1件\n失敗: 0件"));

  // By ID, with one step whose old place is taken meanwhile: skipped, reported, exit 1.
  scratch_.file("work/a.txt", "someone else's");
  undone = testing::run_cli({"undo", QString::fromStdString(*first)});
  EXPECT_EQ(undone.exit_code, 1);
  EXPECT_TRUE(QString::fromUtf8(undone.err).contains("スキップ (a.txt): 元の場所に別のファイルがあります"))
      << undone.err.toStdString();
  EXPECT_EQ(read_all(files[0]), "someone else's");
  EXPECT_TRUE(exists(files[1]));
  listed = testing::run_cli({"undo", "--list"});
  lines = QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith("元に戻し済み"));
  EXPECT_TRUE(lines[1].endsWith("一部元に戻し済み"));

  // The place freed, the rest goes back.
  ::unlink(files[0].c_str());
  undone = testing::run_cli({"undo"});
  EXPECT_EQ(undone.exit_code, 0) << undone.err.toStdString();
  EXPECT_EQ(tree(), before);

  for (const QStringList& args : {QStringList{"undo", "no-such-batch"}, QStringList{"undo", "a", "b"},
                                  QStringList{"undo", "--bogus"}, QStringList{"undo", "../x"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const testing::CliRun run = testing::run_cli(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.err.startsWith("tandrel-cli undo: ")) << run.err.toStdString();
  }
}

TEST(UndoSummary, CountsAndAtMostFiveDetails) {
  struct Case {
    std::size_t undone, failed;
    QString expected;
  };
  const auto details = [](std::size_t count) {
    std::vector<QString> texts;
    for (std::size_t i = 1; i <= count; ++i) texts.push_back(QStringLiteral("スキップ (f%1): 理由").arg(i));
    return texts;
  };
  const Case cases[] = {
      {3, 0, "元に戻しました\n成功: 3件\n失敗: 0件"},
      {1, 2,
       "元に戻しました\n成功: 1件\n失敗: 2件\n\n--- エラー詳細 ---\nスキップ (f1): 理由\nスキップ (f2): 理由"},
      {0, 7,
       "元に戻しました\n成功: 0件\n失敗: 7件\n\n--- エラー詳細 ---\nスキップ (f1): 理由\nスキップ (f2): 理由\n"
       "スキップ (f3): 理由\nスキップ (f4): 理由\nスキップ (f5): 理由\n...他 2件"},
  };
  for (const Case& c : cases) {
    UndoReport report;
    report.undone = c.undone;
    report.failed = c.failed;
    report.details = details(c.failed);
    EXPECT_EQ(undo_summary(report), c.expected);
  }
}

}  // namespace
}  // namespace tandrel
