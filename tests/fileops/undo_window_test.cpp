// Undo of file operations from the result window: every operation taken back leaves the file
// system byte for byte as it was; collisions are skipped and reported, never replaced; each
// window takes back its own batches; the rows follow.

#include <gtest/gtest.h>

#include <QAction>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <optional>

#include "core/capabilities.h"
#include "fileops/operation_journal.h"
#include "fileops/sequential_rename_dialog.h"
#include "fileops/trash_command.h"
#include "undo_fixture.h"
#include "window_fixture.h"

namespace tandrel {
namespace {

using testing::exists;
using testing::FileWindowTest;
using testing::read_all;
using testing::Scratch;
using testing::snapshot;
using testing::TreeSnapshot;

// Each test gets its own trash: XDG_DATA_HOME points into the scratch folder, so trash_root() lies
// under it, and TearDown puts the variable back.
class UndoWindowTest : public FileWindowTest {
 protected:
  // The base SetUp runs first so that scratch_ exists before its path is used. Any earlier value
  // is kept so that TearDown can restore it.
  void SetUp() override {
    FileWindowTest::SetUp();
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home_ = old;
    ::setenv("XDG_DATA_HOME", scratch_.path("data").c_str(), 1);
    // Marks the trash as available so that the Trash command can be used in these tests.
    capabilities().trash_available = true;
  }
  // Clears the trash function and the sequential rename asker that a test may have set (numbered()
  // sets the asker). It then restores or unsets XDG_DATA_HOME, and the base TearDown runs last.
  void TearDown() override {
    set_trash_function({});
    set_sequential_rename_asker({});
    if (old_data_home_) ::setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    FileWindowTest::TearDown();
  }

  // The tests read this action's enabled state as the sign that the window still holds a batch it
  // can take back.
  QAction* undo_entry(SearchResultWindow* window) {
    return window->command_action(ResultCommand::UndoFileOperation);
  }

  // The menu entry pressed and the question answered yes; the summary box text.
  QString undo(SearchResultWindow* window) {
    // One yes is queued; the confirmation question that the undo asks uses it up.
    dialogs_.yes_no_answers = {true};
    const std::size_t before = dialogs_.calls.size();
    undo_entry(window)->trigger();
    // At least two dialog calls must follow: the question and then the summary box. That puts the
    // question second to last, which the step count check in the first test reads.
    EXPECT_GT(dialogs_.calls.size(), before + 1);
    return last_call().text;
  }

  // Selects the rows, answers yes to the question and gives the folder as the path dialog's
  // answer. shown() turns the folder's bytes into the text that the path dialog would hand back.
  void copy_or_move(SearchResultWindow* window, const std::vector<int>& rows, bool copy,
                    const std::string& folder) {
    select_rows(window, rows);
    dialogs_.yes_no_answers = {true};
    dialogs_.path_answers = {shown(folder)};
    window->run_command(copy ? ResultCommand::Copy : ResultCommand::Move);
  }

  void numbered(SearchResultWindow* window, const std::vector<int>& rows) {
    // The asker stands in for the settings dialog and returns these fixed settings without showing
    // anything.
    set_sequential_rename_asker([](QWidget*, std::size_t) {
      return std::optional<SequentialRenameSettings>(
          SequentialRenameSettings{QStringLiteral("file_"), 1, 3});
    });
    select_rows(window, rows);
    dialogs_.yes_no_answers = {true};
    window->run_command(ResultCommand::RenameSequential);
  }

  // Gives the row's index in table order. When the path is not found, std::find returns end and
  // the result equals the row count.
  static int row_of(SearchResultWindow* window, const std::string& path) {
    const std::vector<std::string> paths = table_paths(window);
    return static_cast<int>(std::find(paths.begin(), paths.end(), path) - paths.begin());
  }

  // This is the Trash folder under the data home set in SetUp; the first test checks that its
  // files and info folders end up empty.
  std::string trash_root() const { return scratch_.path("data/Trash"); }

  // Left empty when XDG_DATA_HOME was unset, so that TearDown unsets it again instead of setting
  // it to an empty value.
  std::optional<std::string> old_data_home_;
};

// Awkward names ride along in every case: a line feed, bytes that are not UTF-8, a space.
const std::vector<std::string> NAMES = {"plain.txt", "line\nfeed.txt", "caf\xE9.txt", "two words.jpg"};

// Each of the eight cases works in its own folder, from work1 to work8. Each snapshot covers that
// folder and the second volume, and must come back equal after one undo.
TEST_F(UndoWindowTest, EveryOperationTakenBackLeavesTheFilesAsTheyWere) {
  // The cross-volume cases need a folder on a different device, and /dev/shm is tried for that.
  Scratch other_volume(QStringLiteral("/dev/shm"));
  struct stat here {}, there {};
  // This is true only when both stat calls succeed and the device numbers differ. Otherwise the
  // cross-volume cases are reported as failures rather than quietly passing.
  const bool cross_volume = other_volume.valid() && ::stat(scratch_.path().c_str(), &here) == 0 &&
                            ::stat(other_volume.path().c_str(), &there) == 0 &&
                            here.st_dev != there.st_dev;
  // steps is the count that the confirmation question must name. It defaults to 4, one per
  // selected file; the single rename has 1.
  struct Case {
    const char* what;
    std::function<void(SearchResultWindow*, const std::string& work)> operate;
    bool needs_other_volume = false;
    int steps = 4;
  };
  // Every row, one for each entry in NAMES.
  const std::vector<int> all = {0, 1, 2, 3};
  const Case cases[] = {
      {"copy",
       [&](SearchResultWindow* w, const std::string& work) { copy_or_move(w, all, true, work + "/dest"); }},
      {"move on one volume",
       [&](SearchResultWindow* w, const std::string& work) { copy_or_move(w, all, false, work + "/dest"); }},
      {"copy across volumes",
       [&](SearchResultWindow* w, const std::string&) { copy_or_move(w, all, true, other_volume.path()); },
       true},
      {"move across volumes",
       [&](SearchResultWindow* w, const std::string&) { copy_or_move(w, all, false, other_volume.path()); },
       true},
      {"single rename",
       [&](SearchResultWindow* w, const std::string&) {
         // Row 2 gets renamed.
         select_rows(w, {2});
         // The first run gets no text, so it is cancelled. It runs only so that last_call().extra
         // shows the text the dialog offered.
         dialogs_.text_answers = {std::nullopt};
         w->run_command(ResultCommand::RenameSingle);
         QString entry = last_call().extra;
         // The second run answers with that same text, with .txt turned into .md.
         entry.replace(QStringLiteral(".txt"), QStringLiteral(".md"));
         dialogs_.text_answers = {entry};
         w->run_command(ResultCommand::RenameSingle);
       },
       false, 1},
      {"replace rename",
       [&](SearchResultWindow* w, const std::string&) {
         select_rows(w, all);
         // Two text answers are used in order, "." and then a line feed before ".". The new names
         // therefore carry a line feed as well.
         dialogs_.text_answers = {QStringLiteral("."), QStringLiteral("\n.")};
         dialogs_.yes_no_answers = {true};
         w->run_command(ResultCommand::RenameBatch);
       }},
      {"numbered rename", [&](SearchResultWindow* w, const std::string&) { numbered(w, all); }},
      {"trash",
       [&](SearchResultWindow* w, const std::string&) {
         select_rows(w, all);
         dialogs_.yes_no_answers = {true};
         w->run_command(ResultCommand::Trash);
       }},
  };
  // Numbers the folders so that no case sees another case's files.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_other_volume && !cross_volume) {
      ADD_FAILURE() << "/dev/shm is not another volume here";
      continue;
    }
    const std::string folder = "work" + std::to_string(++index);
    SearchResultWindow* window = open_files(NAMES, folder);
    const std::string work = scratch_.path(folder);
    // The destination exists before the snapshot, so an empty dest folder is part of the state
    // that must come back.
    scratch_.folder(folder + "/dest");
    // Gives plain.txt a mode, 0604, that is set on purpose before the snapshot, so the round trip
    // covers a file with an explicit mode.
    ASSERT_EQ(::chmod(scratch_.path(folder + "/plain.txt").c_str(), 0604), 0);
    const std::vector<std::string> rows_before = window->matched_files();
    const std::vector<std::string> records_before = window->info_files();
    // The second volume is part of the snapshot because the cross-volume cases leave files there.
    const TreeSnapshot before = snapshot({work, other_volume.path()});
    // No operation has run yet, so there is nothing to take back.
    EXPECT_FALSE(undo_entry(window)->isEnabled());

    c.operate(window, work);
    // Catches a case that silently did nothing; such a case would pass the comparison below
    // trivially.
    ASSERT_NE(snapshot({work, other_volume.path()}), before) << "the operation changed nothing";
    EXPECT_TRUE(undo_entry(window)->isEnabled());
    const QString summary = undo(window);
    // The second-to-last call is the confirmation question, which names the step count.
    EXPECT_EQ(dialogs_.calls[dialogs_.calls.size() - 2].text,
              QStringLiteral("%1 件の操作を元に戻しますか？").arg(c.steps));
    EXPECT_TRUE(summary.startsWith("元に戻しました\n成功: ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("失敗: 0件")) << summary.toStdString();

    // The whole tree must match the snapshot taken before the operation.
    EXPECT_EQ(snapshot({work, other_volume.path()}), before);
    // The single batch has been taken back, so the entry turns off again.
    EXPECT_FALSE(undo_entry(window)->isEnabled());
    // The rows hold the old paths again, each once.
    std::vector<std::string> rows = window->matched_files();
    std::vector<std::string> expected = rows_before;
    // Both lists are sorted because restored rows can come back in a new order; the trashed-items
    // test shows them appended after the rows that stayed.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(window->info_files().size(), records_before.size());
    // The tree view's data fills in later, so events are pumped until it holds one entry per file
    // again.
    EXPECT_TRUE(testing::pump_until([window] { return window->tree_data().size() == NAMES.size(); }));
  }
  // Nothing is left in the trash.
  EXPECT_TRUE(std::filesystem::is_empty(trash_root() + "/files"));
  // Once every case has run, the restores must have removed both the trashed files and their info
  // entries.
  EXPECT_TRUE(std::filesystem::is_empty(trash_root() + "/info"));
}

// Trashing rows 0 and 2 leaves only b.txt. The undo appends a.txt and then c.txt after it, and
// each row's record moves with it. The fixture puts the row position in each record, which makes
// records[0] and records[2] tell apart.
TEST_F(UndoWindowTest, TrashedItemsComeBackAsRowsWithTheirOwnRecords) {
  SearchResultWindow* window = open_files({"a.txt", "b.txt", "c.txt"});
  const std::vector<std::string> records = window->info_files();
  select_rows(window, {0, 2});
  dialogs_.yes_no_answers = {true};
  window->run_command(ResultCommand::Trash);
  ASSERT_EQ(window->matched_files(), std::vector<std::string>{scratch_.path("b.txt")});
  undo(window);
  EXPECT_EQ(window->matched_files(),
            (std::vector<std::string>{scratch_.path("b.txt"), scratch_.path("a.txt"), scratch_.path("c.txt")}));
  EXPECT_EQ(window->info_files(), (std::vector<std::string>{records[1], records[0], records[2]}));
  EXPECT_TRUE(testing::pump_until([window] { return window->tree_data().size() == 3; }));
}

// In each case one step on a.txt is followed by an outside change that blocks undoing it. A later
// rename of b.txt then shows that the newer batch still undoes, and the blocked batch reports one
// failure while leaving both files alone.
TEST_F(UndoWindowTest, CollisionsAreSkippedAndReportedAndNothingIsReplaced) {
  struct Case {
    const char* what;
    std::function<void(SearchResultWindow*)> operate;
    std::function<void()> meanwhile;
    std::function<void()> check;
    const char* reason;
  };
  const std::string dest = scratch_.folder("dest");
  const Case cases[] = {
      {"the old name taken after a rename",
       [&](SearchResultWindow* w) {
         select_rows(w, {0});
         dialogs_.text_answers = {QStringLiteral("renamed.txt")};
         w->run_command(ResultCommand::RenameSingle);
       },
       [&] { scratch_.file("a.txt", "someone else's"); },
       [&] {
         EXPECT_EQ(read_all(scratch_.path("a.txt")), "someone else's");
         // Fixture files hold their own names, so renamed.txt still has the text "a.txt".
         EXPECT_EQ(read_all(scratch_.path("renamed.txt")), "a.txt");
       },
       "元の場所に別のファイルがあります"},
      {"a copy edited after it was made",
       [&](SearchResultWindow* w) { copy_or_move(w, {0}, true, dest); },
       [&] { std::ofstream(dest + "/a.txt", std::ios::app) << " and more"; },
       [&] { EXPECT_EQ(read_all(dest + "/a.txt"), "a.txt and more"); },
       "コピーが操作の後に変更されたため残しました"},
      {"a moved file replaced by another",
       [&](SearchResultWindow* w) { copy_or_move(w, {0}, false, dest); },
       [&] {
         ::unlink((dest + "/a.txt").c_str());
         // The file at the destination is new, so the moved file can no longer be told to be the
         // one that arrived.
         scratch_.file("dest/a.txt", "another file");
       },
       [&] {
         EXPECT_TRUE(exists(dest + "/a.txt"));
         EXPECT_FALSE(exists(scratch_.path("a.txt")));
       },
       "操作の後に変更されたため戻しません"},
      {"a moved file gone",
       [&](SearchResultWindow* w) { copy_or_move(w, {0}, false, dest); },
       [&] { ::unlink((dest + "/a.txt").c_str()); },
       [&] { EXPECT_FALSE(exists(scratch_.path("a.txt"))); },
       "見つかりません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens a fresh window over new a.txt and b.txt; the loop's end deletes what the
    // case left.
    SearchResultWindow* window = open_files({"a.txt", "b.txt"});
    c.operate(window);
    c.meanwhile();
    // b.txt is the step that still goes back.
    select_rows(window, {row_of(window, scratch_.path("b.txt"))});
    dialogs_.text_answers = {QStringLiteral("b2.txt")};
    window->run_command(ResultCommand::RenameSingle);
    // Only the newest batch, b2.txt back to b.txt, is taken back here. The batch with the
    // collision is still waiting.
    undo(window);  // b2.txt -> b.txt
    EXPECT_TRUE(exists(scratch_.path("b.txt")));
    // This undo reaches the a.txt batch, which must end with no success and one failure.
    const QString summary = undo(window);
    EXPECT_TRUE(summary.startsWith("何も元に戻せませんでした\n成功: 0件\n失敗: 1件\n\n--- エラー詳細 ---\n"))
        << summary.toStdString();
    EXPECT_EQ(last_call().title, "元に戻せませんでした");
    EXPECT_TRUE(summary.contains(c.reason)) << summary.toStdString();
    c.check();
    // Ready for the next case.
    for (const char* name : {"a.txt", "b.txt", "renamed.txt"}) ::unlink(scratch_.path(name).c_str());
    ::unlink((dest + "/a.txt").c_str());
  }
}

// A tag editor that keeps the file's date: six bytes changed in place, the modification time set
// back to what it was. Size, inode and modification time all still match; the change time does
// not, and the copy is the user's now.
TEST_F(UndoWindowTest, ACopyEditedInPlaceWithItsTimeSetBackIsKept) {
  SearchResultWindow* window = open_files({"a.bin"});
  const std::string original(64, 'x');
  // The file is overwritten with 64 bytes of x before the copy, replacing the name the fixture
  // wrote.
  scratch_.file("a.bin", original);
  const std::string dst = scratch_.folder("dst");
  copy_or_move(window, {0}, true, dst);
  const std::string copy = dst + "/a.bin";
  ASSERT_EQ(read_all(copy), original);
  struct stat made {};
  ASSERT_EQ(::lstat(copy.c_str(), &made), 0);
  // The edit comes later than the copy, as a user's would: past the clock tick that stamped it.
  for (timespec now {}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                        (now.tv_sec < made.st_ctim.tv_sec ||
                         (now.tv_sec == made.st_ctim.tv_sec && now.tv_nsec <= made.st_ctim.tv_nsec));) {
    ::usleep(1000);
  }
  const int fd = ::open(copy.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The six bytes are written at offset 10 in place, so the size and inode stay the same.
  ASSERT_EQ(::pwrite(fd, "EDITED", 6, 10), 6);
  // Puts back the access and modification times taken just after the copy. Setting them still
  // moves the change time forward.
  const timespec times[2] = {made.st_atim, made.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
  struct stat edited {};
  ASSERT_EQ(::lstat(copy.c_str(), &edited), 0);
  // These checks make sure that only the change time can reveal the edit.
  ASSERT_EQ(edited.st_size, made.st_size);
  ASSERT_EQ(edited.st_ino, made.st_ino);
  ASSERT_EQ(edited.st_mtim.tv_nsec, made.st_mtim.tv_nsec);

  const QString summary = undo(window);
  // Bytes 0 to 9 stay x, bytes 10 to 15 read EDITED and bytes 16 to 63 stay x: the skipped copy is
  // kept as edited.
  EXPECT_EQ(read_all(copy), original.substr(0, 10) + "EDITED" + original.substr(16));
  EXPECT_EQ(read_all(scratch_.path("a.bin")), original);
  EXPECT_EQ(summary,
            "何も元に戻せませんでした\n成功: 0件\n失敗: 1件\n\n--- エラー詳細 ---\n"
            "スキップ (a.bin): コピーが操作の後に変更されたため残しました")
      << summary.toStdString();
  EXPECT_EQ(last_call().title, "元に戻せませんでした");
}

// The renames go first, second, first, so each window's newest batch is not the global newest.
TEST_F(UndoWindowTest, EachWindowTakesBackItsOwnBatchesNewestFirst) {
  SearchResultWindow* first = open_files({"x.txt"}, "first");
  SearchResultWindow* second = open_files({"y.txt"}, "second");
  const auto rename = [this](SearchResultWindow* window, const char* name) {
    select_rows(window, {0});
    dialogs_.text_answers = {QString::fromUtf8(name)};
    window->run_command(ResultCommand::RenameSingle);
  };
  rename(first, "x1.txt");
  rename(second, "y1.txt");
  rename(first, "x2.txt");
  EXPECT_TRUE(undo_entry(first)->isEnabled());
  EXPECT_TRUE(undo_entry(second)->isEnabled());

  // Only first's newest batch, x2 back to x1, is taken back; second's y1 is untouched.
  undo(first);
  EXPECT_TRUE(exists(scratch_.path("first/x1.txt")));
  EXPECT_TRUE(exists(scratch_.path("second/y1.txt")));
  EXPECT_EQ(first->matched_files(), std::vector<std::string>{scratch_.path("first/x1.txt")});
  EXPECT_TRUE(undo_entry(first)->isEnabled()) << "one batch left";

  undo(second);
  EXPECT_TRUE(exists(scratch_.path("second/y.txt")));
  EXPECT_FALSE(undo_entry(second)->isEnabled());
  EXPECT_TRUE(exists(scratch_.path("first/x1.txt")));

  undo(first);
  EXPECT_TRUE(exists(scratch_.path("first/x.txt")));
  EXPECT_EQ(first->matched_files(), std::vector<std::string>{scratch_.path("first/x.txt")});
  EXPECT_FALSE(undo_entry(first)->isEnabled());
  // Each undone rename writes one line to the terminal: three undos, three lines.
  EXPECT_EQ(terminal_.take().filter(QStringLiteral("元の名前に戻しました")).size(), 3);
}

TEST_F(UndoWindowTest, AnUnwritableJournalLetsTheOperationGoOnAndSaysSoOnce) {
  // The state folder is a file: no journal folder can be made in it.
  const std::string blocked = scratch_.file("state-file", "not a folder");
  ::setenv("XDG_STATE_HOME", blocked.c_str(), 1);
  SearchResultWindow* window = open_files({"a.txt", "b.txt", "c.txt"});
  // Drops the lines from opening the window, so that only the rename's lines are counted.
  terminal_.take();
  select_rows(window, {0, 1, 2});
  dialogs_.text_answers = {QStringLiteral(".txt"), QStringLiteral(".md")};
  dialogs_.yes_no_answers = {true};
  window->run_command(ResultCommand::RenameBatch);
  // The renames still happen even though the journal cannot be written.
  EXPECT_TRUE(exists(scratch_.path("a.md")));
  EXPECT_TRUE(exists(scratch_.path("c.md")));
  const QStringList lines = terminal_.take();
  // Three files were renamed, yet the warning appears exactly once.
  EXPECT_EQ(lines.filter(QStringLiteral("この操作は元に戻せません")).size(), 1) << lines.join('\n').toStdString();
  // Nothing was recorded, so the entry stays off.
  EXPECT_FALSE(undo_entry(window)->isEnabled());
}

TEST_F(UndoWindowTest, ABatchWithNothingDoneLeavesNothingToUndo) {
  SearchResultWindow* window = open_files({"a.txt"});
  scratch_.folder("dest");
  scratch_.file("dest/a.txt", "already there");
  // The only file already exists at the destination, so the batch ends with no step done. Neither
  // the menu entry nor the journal keeps it.
  copy_or_move(window, {0}, true, scratch_.path("dest"));
  EXPECT_FALSE(undo_entry(window)->isEnabled());
  EXPECT_TRUE(list_batches().empty());
}

}  // namespace
}  // namespace tandrel
