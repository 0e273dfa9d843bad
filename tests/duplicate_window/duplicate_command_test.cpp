// The result window's "🧬 重複チェック": the question says whether the selected hits or all hits
// are checked, and the window that opens checks exactly those.

#include <QApplication>
#include <QItemSelection>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/task_queue.h"
#include "duplicate_window/duplicate_command.h"
#include "duplicate_window/duplicate_window.h"
#include "duplicates/dupes_fixture.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/run_cache_home.h"

namespace tandrel {
namespace {

using testing::pattern_bytes;

// Fixture over the result window with four hits that form two pairs of identical files, and
// scripted dialogs that answer the confirmation question.
class DuplicateCommandTest : public testing::ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    ::setenv("XDG_CACHE_HOME", folder_.path("cache").c_str(), 1);
    // Two pairs of copies: the first two hits are one pair, the last two the other.
    for (const char* name : {"a0", "a1"}) paths_.push_back(folder_.write(name, pattern_bytes(4000, 1)));
    // The pairs differ in both size and pattern seed, so each file matches only its twin; paths_
    // keeps the order a0, a1, b0, b1, which the expected groups index into.
    for (const char* name : {"b0", "b1"}) paths_.push_back(folder_.write(name, pattern_bytes(3000, 2)));
  }
  void TearDown() override {
    // The command opens the duplicate window as a top-level widget that the fixture does not hold,
    // so it is found and deleted here before the cache home is restored and the base fixture is
    // torn down.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<DuplicateWindow*>(top)) delete top;
    testing::restore_run_cache_home();
    ResultWindowTest::TearDown();
  }

  // Builds the hits in paths_ order; each info line has the same fixed fields with the file's path
  // at the end.
  testing::HitList hits() const {
    testing::HitList list;
    for (const std::string& path : paths_) {
      list.files.push_back(path);
      list.infos.push_back("2024/01/01 00:00:00,2024/02/01 10:00:00,0.01," + path);
    }
    return list;
  }

  // Returns the first top-level DuplicateWindow, or nullptr when the command opened none, which
  // the declined case checks.
  static DuplicateWindow* opened_window() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<DuplicateWindow*>(top)) return window;
    return nullptr;
  }

  // Fails and returns no groups when no window opened; otherwise returns each group's member paths
  // in the order the window holds them.
  std::vector<std::vector<std::string>> groups_checked() {
    DuplicateWindow* window = opened_window();
    EXPECT_TRUE(window);
    if (!window) return {};
    // Groups are read only after the window reports it is filled, not while the check is still
    // running.
    EXPECT_TRUE(testing::pump_until([window] { return window->filled(); }));
    std::vector<std::vector<std::string>> groups;
    for (const FileGroup& group : window->selection().groups()) {
      groups.emplace_back();
      for (const GroupMember& member : group.members) groups.back().push_back(member.path);
    }
    return groups;
  }

  testing::DupesFolder folder_;
  testing::ScriptedDialogs dialogs_;
  std::vector<std::string> paths_;
};

TEST_F(DuplicateCommandTest, WithoutSelectionTheQuestionNamesAllHitsAndAllAreChecked) {
  SearchResultWindow* window = open_ready(hits());
  finish_fill(window);
  // One queued yes accepts the confirmation, so the window opens.
  dialogs_.yes_no_answers = {true};
  check_duplicates_with_confirm(*window);
  ASSERT_FALSE(dialogs_.calls.empty());
  EXPECT_EQ(dialogs_.calls.back().text, QStringLiteral("すべてのヒット 4 件の中から、内容が同じファイルを探しますか？"));
  EXPECT_EQ(groups_checked(), (std::vector<std::vector<std::string>>{{paths_[0], paths_[1]}, {paths_[2], paths_[3]}}));
}

TEST_F(DuplicateCommandTest, WithSelectedHitsTheQuestionCountsThemAndOnlyTheyAreChecked) {
  SearchResultWindow* window = open_ready(hits());
  finish_fill(window);
  QItemSelection rows;
  for (int row : {0, 1, 2})
    rows.select(window->table_model()->index(row, 0), window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
  // ClearAndSelect replaces any earlier selection, so exactly rows 0 to 2 stay selected.
  window->table_view()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  std::vector<std::string> selected = window->selected_paths();
  ASSERT_EQ(selected.size(), 3u);
  dialogs_.yes_no_answers = {true};
  check_duplicates_with_confirm(*window);
  ASSERT_FALSE(dialogs_.calls.empty());
  EXPECT_EQ(dialogs_.calls.back().text, QStringLiteral("選択された 3 件の中から、内容が同じファイルを探しますか？"));
  // Of the second pair only one hit was selected: no group for it.
  std::sort(selected.begin(), selected.end());
  const std::vector<std::vector<std::string>> groups = groups_checked();
  ASSERT_EQ(groups.size(), 1u);
  for (const std::string& path : groups[0])
    EXPECT_TRUE(std::binary_search(selected.begin(), selected.end(), path)) << path;
  // Only the first pair is selected whole, so its two files form the one group.
  EXPECT_EQ(groups[0].size(), 2u);
}

TEST_F(DuplicateCommandTest, ANoLeavesNoWindow) {
  SearchResultWindow* window = open_ready(hits());
  finish_fill(window);
  // A false answer declines the question, so no duplicate window may open.
  dialogs_.yes_no_answers = {false};
  check_duplicates_with_confirm(*window);
  EXPECT_EQ(opened_window(), nullptr);
}

}  // namespace
}  // namespace tandrel
