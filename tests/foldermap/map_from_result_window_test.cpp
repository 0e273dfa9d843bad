// "🌳 マップ" in a result window opens a map of its target files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>

#include "foldermap/folder_map_layout.h"
#include "foldermap/folder_map_window.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/scripted_dialogs.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::ResultWindowTest;

// Result-window fixture that finds and removes the map windows the Map command opens as separate
// top-level windows.
class MapFromResultWindowTest : public ResultWindowTest {
 protected:
  // Map windows outlive their result window, as the first test checks, so they are deleted here
  // before the base teardown. Otherwise the next test's maps() would still see them.
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<FolderMapWindow*>(widget)) delete widget;
    }
    ResultWindowTest::TearDown();
  }

  // Every top-level FolderMapWindow at the time of the call. Tests count these to tell whether the
  // command opened a map.
  static std::vector<FolderMapWindow*> maps() {
    std::vector<FolderMapWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* map = qobject_cast<FolderMapWindow*>(widget)) found.push_back(map);
    }
    return found;
  }

  // Three hits: two directly in /data/a and one in /data/b. The second list holds a
  // comma-separated line per hit, each ending in that hit's path.
  static HitList hits() {
    return HitList{{"/data/a/1.jpg", "/data/a/2.jpg", "/data/b/3.jpg"},
                   {"2024/01/01 00:00:00,2024/01/01 00:00:00,0.01,/data/a/1.jpg",
                    "2024/01/01 00:00:00,2024/01/01 00:00:00,0.01,/data/a/2.jpg",
                    "2024/01/01 00:00:00,2024/01/01 00:00:00,0.01,/data/b/3.jpg"}};
  }
};

// With only row 2 selected, the map still covers all three hits: two counted directly in /data/a
// and one in /data/b.
TEST_F(MapFromResultWindowTest, OneSelectedRowMapsEveryHit) {
  SearchResultWindow* window = open_ready(hits());
  finish_fill(window);
  window->select_only_row(2);
  ASSERT_NE(window->command_button(ResultCommand::Map), nullptr);
  window->command_button(ResultCommand::Map)->click();
  const auto opened = maps();
  ASSERT_EQ(opened.size(), 1u);
  const FolderMapModel& model = opened[0]->layout().model();
  EXPECT_EQ(model.direct_hits("/data/a"), 2u);
  EXPECT_EQ(model.direct_hits("/data/b"), 1u);
  // The map stays when the result window goes.
  window->on_close();
  // Flushes pending deferred deletions, so anything the close scheduled for deletion is gone
  // before the maps are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(maps().size(), 1u);
}

// Rows 1 and 2 are selected across every column. get_target_files must then return two paths, and
// the direct hits summed over all of the model's folders must also be two.
TEST_F(MapFromResultWindowTest, SeveralSelectedRowsMapOnlyThose) {
  SearchResultWindow* window = open_ready(hits());
  finish_fill(window);
  QItemSelection selection;
  for (int row : {1, 2}) {
    selection.select(window->table_model()->index(row, 0),
                     window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
  }
  // ClearAndSelect drops any earlier selection, leaving exactly the two rows.
  window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  const std::vector<std::string> targets = window->get_target_files();
  ASSERT_EQ(targets.size(), 2u);
  window->run_command(ResultCommand::Map);
  const auto opened = maps();
  ASSERT_EQ(opened.size(), 1u);
  const FolderMapModel& model = opened[0]->layout().model();
  std::size_t counted = 0;
  for (std::size_t i = 0; i < model.size(); ++i) counted += model.direct_hits(i);
  EXPECT_EQ(counted, 2u);
}

// With no hits, the command opens no map and shows no dialog; ScriptedDialogs records each dialog
// call in calls.
TEST_F(MapFromResultWindowTest, AnEmptyResultListOpensNoMap) {
  testing::ScriptedDialogs dialogs;
  SearchResultWindow* window = open_ready(HitList{});
  window->run_command(ResultCommand::Map);
  EXPECT_TRUE(maps().empty());
  EXPECT_TRUE(dialogs.calls.empty());
}

}  // namespace
}  // namespace tandrel
