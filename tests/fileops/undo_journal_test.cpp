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

// Journals written by hand, as a damaged or edited one could read.
std::string base64(const std::string& bytes) {
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string identity_text(const std::string& path) {
  const std::optional<FileIdentity> id = identity_of(path);
  if (!id) return "-";
  return std::to_string(id->device) + " " + std::to_string(id->inode) + " " + std::to_string(id->size) +
         " " + std::to_string(id->mtime_seconds) + " " + std::to_string(id->mtime_nanoseconds) + " " +
         std::to_string(id->ctime_seconds) + " " + std::to_string(id->ctime_nanoseconds);
}

void write_journal(const std::string& folder, const std::string& id, const std::string& kind,
                   const std::string& records) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/" + id + ".journal", std::ios::binary)
      << "TANDREL-JOURNAL 2 " << kind << " " << std::time(nullptr) << " 1\n"
      << records << "E\n";
}

// Every record below acts outside what it proves: its step is skipped and reported, and nothing
// in the tree moves or goes.
TEST_F(UndoJournalTest, ARecordThatDisagreesWithItsKindIsSkippedAndNothingIsTouched) {
  scratch_.folder("work");
  scratch_.folder("other");
  const std::string mine = scratch_.file("work/mine.txt", "mine");
  const std::string victim = scratch_.file("other/victim.txt", "not ours");
  const std::string trash = scratch_.folder("data") + "/Trash";
  std::filesystem::create_directories(trash + "/files");
  std::filesystem::create_directories(trash + "/info");
  const std::string trashed = scratch_.file("data/Trash/files/t.txt", "trashed");
  const std::string info = scratch_.file("data/Trash/info/t.txt.trashinfo",
                                         "[Trash Info]\nPath=" + scratch_.path("work/elsewhere.txt") +
                                             "\nDeletionDate=2024-01-01T00:00:00\n");
  const std::string missing = scratch_.path("data/Trash/files/gone.txt");
  struct Case {
    const char* what;
    std::string kind;
    std::string records;
    const char* reason;
  };
  const auto step = [](const std::string& action, const std::string& from, const std::string& to,
                       const std::string& done) {
    return "S 1 " + action + " " + base64(from) + " " + (to.empty() ? "-" : base64(to)) + " -\nD 1 " +
           done + "\n";
  };
  const Case cases[] = {
      {"a trash step whose info file is any file", "trash",
       step("trash", mine, "", identity_text(mine) + " " + base64(missing) + " " + base64(victim)),
       "ゴミ箱の情報ファイルがこの項目のものではありません"},
      {"a trash step whose place is outside any trash", "trash",
       step("trash", scratch_.path("work/new.txt"), "", identity_text(victim) + " " + base64(victim) + " -"),
       "ゴミ箱の中の場所ではありません"},
      {"a trash step whose info file names another item", "trash",
       step("trash", scratch_.path("work/t.txt"), "", identity_text(trashed) + " " + base64(trashed) + " " +
                                                          base64(info)),
       "ゴミ箱の情報ファイルがこの項目のものではないため戻しません"},
      {"a rename into another folder", "rename",
       step("rename", scratch_.path("work/taken.txt"), victim, identity_text(victim)),
       "新しい名前が記録の種類と合いません"},
      {"a move that changes the name", "move",
       step("move", scratch_.path("work/new.txt"), victim, identity_text(victim)),
       "移動先が記録の種類と合いません"},
      {"a step of another kind than its batch", "copy",
       step("move", scratch_.path("work/victim.txt"), victim, identity_text(victim)),
       "操作の種類が記録と合いません"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TreeSnapshot before = snapshot({scratch_.path()});
    const std::string id = "20200101-000000-00000" + std::to_string(index++);
    write_journal(journal_home_.folder(), id, c.kind, c.records);
    const testing::CliRun run = testing::run_cli({"undo", QString::fromStdString(id)});
    EXPECT_EQ(run.exit_code, 1) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.reason)) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains("成功: 0件\n失敗: 1件")) << run.err.toStdString();
    EXPECT_EQ(snapshot({scratch_.path()}), before);
  }
  EXPECT_EQ(read_all(victim), "not ours");
  EXPECT_TRUE(exists(info));
}

// What the program never writes is no record: a relative path (which would act on the current
// folder), base64 without its padding, a path with a NUL byte.
TEST_F(UndoJournalTest, RelativePathsAndUnpaddedBase64AreRefused) {
  scratch_.folder("work");
  const std::string renamed = scratch_.file("work/b.txt", "renamed");
  std::string unpadded = base64(scratch_.path("work/a.txt"));
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  ASSERT_NE(unpadded, base64(scratch_.path("work/a.txt"))) << "the test path needs padding";
  const std::string d = "D 1 " + identity_text(renamed) + "\n";
  const std::string cases[] = {
      "S 1 rename " + base64("a.txt") + " " + base64(renamed) + " -\n" + d,
      "S 1 rename " + unpadded + " " + base64(renamed) + " -\n" + d,
      "S 1 rename " + base64(scratch_.path("work/a.txt") + std::string(1, '\0') + "x") + " " +
          base64(renamed) + " -\n" + d,
  };
  int index = 0;
  for (const std::string& records : cases) {
    SCOPED_TRACE(index);
    const std::string id = "20200101-000000-00000" + std::to_string(index++);
    write_journal(journal_home_.folder(), id, "rename", records);
    const UndoReport report = undo_batch(id, {});
    EXPECT_EQ(report.undone, 0u);
    EXPECT_GE(report.failed, 1u);
    ASSERT_FALSE(report.details.empty());
    EXPECT_TRUE(report.details[0].contains("読めない")) << report.details[0].toStdString();
    EXPECT_EQ(read_all(renamed), "renamed");
  }
}

// A FIFO, a symbolic link, a sparse giant and a file with an endless line in the journal folder:
// each is refused at once with its reason, and the other batches are listed.
TEST_F(UndoJournalTest, JournalsThatAreNoRegularFileOrTooLargeAreRefusedAtOnce) {
  const std::vector<std::string> files = make_files();
  ASSERT_TRUE(move_batch({files[0]}, scratch_.path("dest")));
  const std::string folder = journal_home_.folder();
  ASSERT_EQ(::mkfifo((folder + "/20000101-000000-000001.journal").c_str(), 0600), 0);
  const std::string elsewhere = scratch_.file("elsewhere.journal", read_all(list_batches()[0].file));
  ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/20000101-000000-000002.journal").c_str()), 0);
  {
    std::ofstream sparse(folder + "/20000101-000000-000003.journal", std::ios::binary);
    sparse << "TANDREL-JOURNAL 2 copy 1 1\n";
  }
  ASSERT_EQ(::truncate((folder + "/20000101-000000-000003.journal").c_str(), off_t{1} << 30), 0);
  std::ofstream(folder + "/20000101-000000-000004.journal", std::ios::binary)
      << "TANDREL-JOURNAL 2 copy 1 1\nS 1 copy " << std::string(100000, 'A') << "\n";

  const testing::CliRun listed = testing::run_cli({"undo", "--list"});
  EXPECT_EQ(listed.exit_code, 0);
  const QString err = QString::fromUtf8(listed.err);
  EXPECT_TRUE(err.contains("20000101-000000-000001: 通常のファイルではないため読みません")) << err.toStdString();
  EXPECT_TRUE(err.contains("20000101-000000-000002: 通常のファイルではないため読みません")) << err.toStdString();
  EXPECT_TRUE(err.contains("20000101-000000-000003: 記録が大きすぎるため読みません")) << err.toStdString();
  EXPECT_TRUE(err.contains("20000101-000000-000004: 記録に長すぎる行があるため読みません")) << err.toStdString();
  EXPECT_EQ(QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts).size(), 1) << listed.out.toStdString();

  // The window program's start-up read and the undo by ID do not wait on the FIFO either.
  EXPECT_TRUE(interrupted_batches().empty());
  const testing::CliRun fifo = testing::run_cli({"undo", "20000101-000000-000001"});
  EXPECT_EQ(fifo.exit_code, 1);
  EXPECT_TRUE(fifo.err.contains("通常のファイルではないため読みません")) << fifo.err.toStdString();
}

TEST_F(UndoJournalTest, ACopyThatIsGoneIsSkippedNotUndone) {
  const std::vector<std::string> files = make_files();
  BatchJournal journal(JournalKind::Copy, {});
  transfer_files({files[0], files[3]}, true, scratch_.path("dest"), &journal);
  const std::optional<std::string> id = journal.finish();
  ASSERT_TRUE(id);
  // Moved away by the user: it is no longer where the copy was made.
  ASSERT_EQ(::rename(scratch_.path("dest/a.txt").c_str(), scratch_.path("kept.txt").c_str()), 0);
  const testing::CliRun run = testing::run_cli({"undo", QString::fromStdString(*id)});
  EXPECT_EQ(run.exit_code, 1);
  const QString err = QString::fromUtf8(run.err);
  EXPECT_TRUE(err.contains("スキップ (a.txt): コピーが見つかりません")) << err.toStdString();
  EXPECT_TRUE(err.contains("元に戻しました\n成功: 1件\n失敗: 1件")) << err.toStdString();
  EXPECT_TRUE(exists(scratch_.path("kept.txt")));
  EXPECT_FALSE(exists(scratch_.path("dest/d.txt")));
}

TEST_F(UndoJournalTest, UndoingABatchWithNothingLeftExitsOne) {
  const std::vector<std::string> files = make_files();
  const std::optional<std::string> id = move_batch({files[0]}, scratch_.path("dest"));
  ASSERT_TRUE(id);
  EXPECT_EQ(testing::run_cli({"undo", QString::fromStdString(*id)}).exit_code, 0);
  const testing::CliRun again = testing::run_cli({"undo", QString::fromStdString(*id)});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(QString::fromUtf8(again.err).contains("この操作は既に元に戻されています")) << again.err.toStdString();
  EXPECT_TRUE(exists(files[0]));
}

// A journal on a volume that cannot be written: no undo could be recorded, and the reason is
// said as it is.
TEST_F(UndoJournalTest, AJournalFolderThatCannotBeWrittenIsNamedAsTheReason) {
  testing::SmallVolume volume(scratch_, "size=4m");
  if (!volume.mounted()) GTEST_SKIP() << "no permission to mount a small volume";
  ::setenv("XDG_STATE_HOME", volume.path().c_str(), 1);
  const std::vector<std::string> files = make_files();
  ASSERT_EQ(kill_in_the_middle_of_a_move(files, scratch_.path("dest")), -SIGKILL);
  const std::string id = list_batches().at(0).id;
  ASSERT_TRUE(volume.make_read_only());

  const UndoReport report = undo_batch(id, {});
  ASSERT_TRUE(report.refused);
  EXPECT_TRUE(report.refused->startsWith("記録のフォルダに書き込めないため、元に戻せません: ")) << report.refused->toStdString();
  EXPECT_EQ(report.undone, 0u);

  review_interrupted_batches(nullptr);
  EXPECT_TRUE(dialogs_.calls.empty()) << "nothing can be undone, so nothing is asked";
  const QStringList lines = terminal_.take();
  EXPECT_EQ(lines.filter("記録のフォルダに書き込めないため、元に戻せません").size(), 1) << lines.join('\n').toStdString();
  EXPECT_FALSE(exists(files[0]));
  ::setenv("XDG_STATE_HOME", journal_home_.state_home().c_str(), 1);
}

// The program dies after a file's rename and before its record: the file stands at the step's
// destination, the very file the plan recorded, and comes back with the rest.
TEST_F(UndoJournalTest, AFileKilledInFlightIsBroughtBackWithTheRest) {
  const std::vector<std::string> files = make_files();
  const TreeSnapshot before = tree();
  ASSERT_EQ(in_child([&] {
              BatchJournal journal(JournalKind::Move, {});
              for (std::size_t i = 0; i < 3; ++i) {
                const std::string to = scratch_.path("dest/" + NAMES[i]);
                const std::size_t step = journal.begin_step(StepAction::Move, files[i], to);
                move_file_no_replace(files[i], to);
                if (i == 2) ::raise(SIGKILL);
                journal.step_done(step, to);
              }
            }),
            -SIGKILL);
  dialogs_.yes_no_answers = {true};
  review_interrupted_batches(nullptr);
  const QStringList lines = terminal_.take();
  EXPECT_EQ(lines.filter("完了 3件, 中断 0件, 未着手 0件").size(), 1) << lines.join('\n').toStdString();
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_TRUE(dialogs_.calls[1].text.startsWith("元に戻しました\n成功: 3件\n失敗: 0件"))
      << dialogs_.calls[1].text.toStdString();
  EXPECT_EQ(tree(), before);
}

// An undo of a move across volumes killed after its copy at the old place is complete and named,
// before the moved file is deleted: the next undo knows the copy as its own and finishes.
TEST_F(UndoJournalTest, AnUndoAcrossVolumesKilledAfterItsCopyFinishesTheNextTime) {
  testing::SmallVolume volume(scratch_, "size=8m");
  if (!volume.mounted()) GTEST_SKIP() << "no permission to mount a small volume";
  const std::vector<std::string> files = make_files();
  const TreeSnapshot before = snapshot({scratch_.path("work"), volume.path()});
  const std::optional<std::string> id = move_batch({files[0], files[3]}, volume.path());
  ASSERT_TRUE(id);
  ASSERT_FALSE(exists(files[0]));
  ASSERT_EQ(in_child([&] {
              set_fs_fault_hook([&](FsStep step, const std::string& at) {
                if (step == FsStep::Close && at == files[3]) ::raise(SIGKILL);
                return 0;
              });
              undo_batch(*id, {});
            }),
            -SIGKILL);
  // The copy stands complete at the old place, and the moved file on the other volume.
  EXPECT_EQ(read_all(files[3]), "content of d.txt");
  EXPECT_TRUE(exists(volume.path() + "/d.txt"));
  const UndoReport report = undo_batch(*id, {});
  EXPECT_EQ(report.failed, 0u) << (report.details.empty() ? "" : report.details[0].toStdString());
  EXPECT_EQ(report.undone, 2u);
  EXPECT_EQ(snapshot({scratch_.path("work"), volume.path()}), before);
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
       "何も元に戻せませんでした\n成功: 0件\n失敗: 7件\n\n--- エラー詳細 ---\nスキップ (f1): 理由\nスキップ (f2): 理由\n"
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
