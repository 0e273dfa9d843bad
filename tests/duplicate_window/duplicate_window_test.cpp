// The window "重複ファイル" offscreen: the groups it shows, rules and ticks, the one-file-stays
// refusal, trash and move as one batch taken back byte for byte, and the check again before acting.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/capabilities.h"
#include "core/task_queue.h"
#include "duplicate_window/duplicate_window.h"
#include "duplicates/dupes_fixture.h"
#include "fileops/trash_command.h"
#include "support/scripted_dialogs.h"

namespace tandrel {
namespace {

using testing::DupesFolder;
using testing::pattern_bytes;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

class DuplicateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
      else saved_.emplace_back(name, std::nullopt);
    }
    ::setenv("XDG_CACHE_HOME", folder_.path("cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", folder_.path("state").c_str(), 1);
    ::mkdir(folder_.path("Trash").c_str(), 0755);
    ::mkdir(folder_.path("Trash/files").c_str(), 0755);
    capabilities().trash_available = true;
    // A trash of the test, shaped as the desktop's (undo takes back only from such a place).
    set_trash_function([this](const std::string& path, QString* reason, TrashedItem* where) {
      const std::string place = folder_.path("Trash/files/") + std::to_string(++trashed_);
      if (::rename(path.c_str(), place.c_str()) != 0) {
        *reason = QStringLiteral("ゴミ箱が受け付けません");
        return false;
      }
      where->file = place;
      return true;
    });
  }
  void TearDown() override {
    delete window_;
    set_trash_function({});
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    process_ui_tasks();
  }

  // Three groups: big (3 copies), mid (2 copies + a hard link), small (2 copies).
  void make_files() {
    big = {folder_.write("keep/big", pattern_bytes(50000, 1)),
           folder_.write("a/big copy", pattern_bytes(50000, 1)),
           folder_.write("b/deeper/big copy", pattern_bytes(50000, 1))};
    mid = {folder_.write("a/mid", pattern_bytes(20000, 2)), folder_.hard_link("a/mid", "b/mid link"),
           folder_.write("keep/mid", pattern_bytes(20000, 2))};
    small = {folder_.write("b/small", pattern_bytes(3000, 3)),
             folder_.write("keep/small", pattern_bytes(3000, 3))};
    folder_.write("a/near big", pattern_bytes(50000, 1, 7));
    folder_.write("b/alone", pattern_bytes(100, 4));
  }

  std::vector<std::string> all_paths() const {
    std::vector<std::string> paths = {big[1], small[0], mid[0], big[0], mid[1], big[2], small[1], mid[2],
                                      folder_.path("a/near big"), folder_.path("b/alone")};
    return paths;
  }

  DuplicateWindow* open(std::vector<std::string> paths) {
    window_ = new DuplicateWindow(std::make_shared<const std::vector<std::string>>(std::move(paths)));
    window_->resize(1200, 680);
    wait_until_filled();
    return window_;
  }

  void wait_until_filled() {
    // Bounded only so that a fault ends the test; nothing here measures time.
    for (int turn = 0; turn < 60000 && !window_->filled(); ++turn) {
      process_ui_tasks();
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(window_->filled());
    process_ui_tasks();
  }

  // The paths of each group as the window lists them.
  std::vector<std::vector<std::string>> shown_groups() const {
    std::vector<std::vector<std::string>> groups;
    for (const FileGroup& group : window_->selection().groups()) {
      groups.emplace_back();
      for (const GroupMember& member : group.members) groups.back().push_back(member.path);
    }
    return groups;
  }

  std::vector<std::vector<bool>> ticks() const {
    std::vector<std::vector<bool>> all;
    const GroupSelection& selection = window_->selection();
    for (std::size_t g = 0; g < selection.groups().size(); ++g) {
      all.emplace_back();
      for (std::size_t m = 0; m < selection.groups()[g].members.size(); ++m)
        all.back().push_back(selection.ticked(g, m));
    }
    return all;
  }

  void choose_rule(KeepRule rule) {
    QComboBox* box = window_->rule_box();
    box->setCurrentIndex(box->findData(int(rule)));
    window_->apply_selected_rule();
  }

  DupesFolder folder_;
  testing::ScriptedDialogs dialogs_;
  DuplicateWindow* window_ = nullptr;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int trashed_ = 0;
  std::vector<std::string> big, mid, small;
};

TEST_F(DuplicateWindowTest, ShowsProvenGroupsLargestWasteFirstWithHardLinksMarked) {
  make_files();
  open(all_paths());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("重複ファイル"));
  EXPECT_EQ(shown_groups(), (std::vector<std::vector<std::string>>{
                                {big[1], big[0], big[2]}, {mid[0], mid[1], mid[2]}, {small[0], small[1]}}));
  QTreeWidget* tree = window_->tree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith(QStringLiteral("グループ 1 — 48.8 KB × 3 件 (無駄 97.7 KB)")))
      << tree->topLevelItem(0)->text(0).toStdString();
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(2), QStringLiteral("ハードリンク"));
  EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(2), QStringLiteral("ハードリンク"));
  EXPECT_EQ(tree->topLevelItem(1)->child(2)->text(2), QString());
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QString::fromStdString(big[1]));
  EXPECT_EQ(window_->status_text(), QStringLiteral("グループ: 3  ファイル: 8  チェック済み: 0 件 (0 B)"));
  EXPECT_TRUE(window_->tree()->accessibleName().size() > 0);
}

TEST_F(DuplicateWindowTest, EmptyFilesOnlyWithTheirBoxTicked) {
  const std::string e1 = folder_.write("e1", ""), e2 = folder_.write("e2", "");
  open({e1, e2});
  EXPECT_TRUE(shown_groups().empty());
  window_->include_empty_box()->setChecked(true);  // checks again
  wait_until_filled();
  EXPECT_EQ(shown_groups(), (std::vector<std::vector<std::string>>{{e1, e2}}));
}

TEST_F(DuplicateWindowTest, EachRuleKeepsOneFileAndNeverTicksAHardLink) {
  make_files();
  // Modification times: big[2] newest, big[1] oldest.
  const auto set_mtime = [](const std::string& path, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  set_mtime(big[0], 2000);
  set_mtime(big[1], 1000);
  set_mtime(big[2], 3000);
  set_mtime(mid[0], 5000);
  set_mtime(mid[2], 4000);
  set_mtime(small[0], 6000);
  set_mtime(small[1], 7000);
  open(all_paths());
  struct Case {
    KeepRule rule;
    std::vector<std::vector<bool>> ticks;
  };
  // Groups: {big copy (a), big (keep), big copy (b/deeper)}, {mid, mid link, keep/mid},
  // {b/small, keep/small}.
  const Case cases[] = {
      {KeepRule::Newest, {{true, true, false}, {false, false, true}, {true, false}}},
      {KeepRule::Oldest, {{false, true, true}, {false, false, false}, {false, true}}},
      {KeepRule::ShortestPath, {{true, false, true}, {false, false, true}, {false, true}}},
      {KeepRule::FirstInList, {{false, true, true}, {false, false, true}, {false, true}}},
      {KeepRule::InKeepFolder, {{true, false, true}, {false, false, false}, {true, false}}},
  };
  dialogs_.path_answers = {QString::fromStdString(folder_.path("keep"))};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.rule));
    choose_rule(c.rule);
    EXPECT_EQ(ticks(), c.ticks);
  }
  EXPECT_EQ(window_->keep_folder(), folder_.path("keep"));
  // Every group keeps a file, so the refusal never shows.
  for (const auto& call : dialogs_.calls) EXPECT_NE(call.kind, QStringLiteral("warning"));
  EXPECT_EQ(window_->status_text(), QStringLiteral("グループ: 3  ファイル: 8  チェック済み: 3 件 (100.6 KB)"));
}

TEST_F(DuplicateWindowTest, TickingAWholeGroupByHandIsRefusedNamingTheGroup) {
  make_files();
  open(all_paths());
  QTreeWidgetItem* small_group = window_->tree()->topLevelItem(2);
  small_group->child(0)->setCheckState(0, Qt::Checked);
  small_group->child(1)->setCheckState(0, Qt::Checked);
  ASSERT_FALSE(dialogs_.calls.empty());
  EXPECT_EQ(dialogs_.calls.back().kind, QStringLiteral("warning"));
  EXPECT_TRUE(dialogs_.calls.back().text.startsWith(QStringLiteral("グループ 3 (small ほか)")))
      << dialogs_.calls.back().text.toStdString();
  EXPECT_EQ(small_group->child(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(ticks()[2], (std::vector<bool>{true, false}));

  // A whole group ticked some other way is refused at the action, and nothing is touched.
  window_->selection().set_ticked(2, 1, true);
  const std::size_t calls = dialogs_.calls.size();
  window_->trash_ticked();
  ASSERT_EQ(dialogs_.calls.size(), calls + 1);
  EXPECT_EQ(dialogs_.calls.back().kind, QStringLiteral("warning"));
  EXPECT_TRUE(dialogs_.calls.back().text.contains(QStringLiteral("グループ 3")));
  EXPECT_TRUE(exists(small[0]) && exists(small[1]));
}

TEST_F(DuplicateWindowTest, TrashAndMoveAreOneBatchEachAndComeBackByteForByte) {
  make_files();
  const std::string big_bytes = read_all(big[0]), small_bytes = read_all(small[0]),
                    mid_bytes = read_all(mid[0]);
  open(all_paths());
  choose_rule(KeepRule::FirstInList);

  dialogs_.yes_no_answers = {true};
  window_->trash_ticked();
  EXPECT_EQ(dialogs_.calls.back().text, QStringLiteral("処理が完了しました。\n成功: 4件, 失敗: 0件"));
  for (const std::string& gone : {big[0], big[2], mid[2], small[1]}) EXPECT_FALSE(exists(gone)) << gone;
  EXPECT_TRUE(exists(big[1]) && exists(mid[0]) && exists(mid[1]) && exists(small[0]));
  // Groups left with one stored file leave the list (the hard links of one file are one).
  EXPECT_TRUE(shown_groups().empty());

  dialogs_.yes_no_answers = {true};
  window_->undo_last_batch();
  EXPECT_TRUE(dialogs_.calls.back().text.contains(QStringLiteral("元に戻しました")))
      << dialogs_.calls.back().text.toStdString();
  wait_until_filled();
  EXPECT_EQ(read_all(big[0]), big_bytes);
  EXPECT_EQ(read_all(big[2]), big_bytes);
  EXPECT_EQ(read_all(small[1]), small_bytes);
  EXPECT_EQ(read_all(mid[2]), mid_bytes);
  EXPECT_EQ(shown_groups().size(), 3u);

  // Move: the ticked files go into a folder the user picks, and come back.
  const std::string target = folder_.path("moved");
  ::mkdir(target.c_str(), 0755);
  choose_rule(KeepRule::FirstInList);
  dialogs_.path_answers = {QString::fromStdString(target)};
  dialogs_.yes_no_answers = {true};
  window_->move_ticked();
  EXPECT_FALSE(exists(big[0]));
  EXPECT_EQ(read_all(target + "/big"), big_bytes);
  EXPECT_EQ(read_all(target + "/mid"), mid_bytes);
  EXPECT_TRUE(shown_groups().empty());
  dialogs_.yes_no_answers = {true};
  window_->undo_last_batch();
  wait_until_filled();
  EXPECT_EQ(read_all(big[0]), big_bytes);
  EXPECT_FALSE(exists(target + "/big"));
  EXPECT_EQ(shown_groups().size(), 3u);
}

TEST_F(DuplicateWindowTest, AGroupChangedSinceTheCheckIsSkippedAndReported) {
  make_files();
  open(all_paths());
  choose_rule(KeepRule::FirstInList);
  // The kept file of the big group gets new bytes of the same size after the check.
  testing::wait_for_clock_past(big[1]);
  std::ofstream(big[1], std::ios::binary | std::ios::trunc) << pattern_bytes(50000, 9);
  dialogs_.yes_no_answers = {true};
  window_->trash_ticked();
  EXPECT_EQ(dialogs_.calls.back().text,
            QStringLiteral("処理が完了しました。\n成功: 2件, 失敗: 0件\n変更があったためスキップしたグループ: 1"));
  EXPECT_TRUE(exists(big[0]));
  EXPECT_TRUE(exists(big[2]));
  EXPECT_FALSE(exists(mid[2]));
  EXPECT_FALSE(exists(small[1]));
  // The changed file leaves its group, whose two copies stay unticked; the others leave the list.
  EXPECT_EQ(shown_groups(), (std::vector<std::vector<std::string>>{{big[0], big[2]}}));
  EXPECT_EQ(ticks(), (std::vector<std::vector<bool>>{{false, false}}));
}

}  // namespace
}  // namespace tandrel
