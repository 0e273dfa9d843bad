// The search button end to end: the real search job over a small folder and real result
// windows, as a user drives them.

#include "controller_fixture.h"

#include "core/task_queue.h"
#include "results/result_table_model.h"
#include "results/result_table_view.h"
#include "results/result_window_factory.h"
#include "results/search_result_window.h"
#include "search/search_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace tandrel::testing {
namespace {

// Runs searches through the real job and real result windows over a temporary folder. The folder
// holds four one-byte files, three of which have "_1" in their names.
class SearchFlow : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // Installed after the base SetUp; TearDown resets the factory to null.
    set_result_window_factory(open_search_result_window);
    for (const char* name : {"alpha_1.txt", "beta_1.txt", "gamma_1.txt", "delta_2.txt"}) {
      // `folder` is a member, so the directory exists before SetUp and is removed when the fixture
      // is destroyed.
      QFile file(folder.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("x");
    }
  }

  std::string path_of(const char* name) const {
    // encodeName gives the local 8-bit form of the path, so it compares equal to the strings in
    // matched_files().
    return QFile::encodeName(folder.filePath(QString::fromLatin1(name))).toStdString();
  }

  // Clicks the search button and waits until the worker finished and its task ran.
  void search() {
    window->search_btn->click();
    // Two waits: the worker ends first, and then the finish task resets the caption. Only after
    // both are the window and the label updated.
    ASSERT_TRUE(pump_until([] { return !is_searching(); }));
    ASSERT_TRUE(pump_until([&] { return window->search_btn->text() == "  SEARCH EXECUTE  "; }));
  }

  SearchResultWindow* newest_window() const {
    // Null when no target is registered or when the newest one is not a SearchResultWindow.
    return result_windows().empty() ? nullptr
                                    : dynamic_cast<SearchResultWindow*>(result_windows().back());
  }

  static std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  void select_rows(SearchResultWindow* result, const std::vector<std::string>& paths) {
    // Rows may appear after the window opens, so this waits for one row per matched file before
    // selecting.
    ASSERT_TRUE(pump_until([&] {
      return result->table_model()->rowCount() == int(result->matched_files().size());
    }));
    QItemSelectionModel* selection = result->table_view()->selectionModel();
    selection->clearSelection();
    for (int row = 0; row < result->table_model()->rowCount(); ++row) {
      // Matches rows by their tree_data path and selects whole rows, after any earlier selection
      // was cleared.
      if (std::count(paths.begin(), paths.end(), result->tree_data()[row].path))
        selection->select(result->table_model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  QTemporaryDir folder;
};

TEST_F(SearchFlow, FolderSearchThenRefineCombinesKeywordsWithOr) {
  window->folder_entries[0]->setText(folder.path());
  window->keyword_entries[0]->setText(QStringLiteral("_1"));
  // AND with a single keyword still finds the three "_1" files.
  window->and_radio->setChecked(true);
  search();

  SearchResultWindow* first = newest_window();
  ASSERT_TRUE(first);
  EXPECT_EQ(sorted(first->matched_files()),
            (std::vector<std::string>{path_of("alpha_1.txt"), path_of("beta_1.txt"),
                                      path_of("gamma_1.txt")}));
  EXPECT_EQ(current_active_window(), first);
  EXPECT_TRUE(window->refine_check->isChecked());
  // The elapsed seconds vary, so only their two-decimal format is checked.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^前回の検索: 結果3件 \\(\\d+\\.\\d\\d秒\\)$"))
                  .match(window->file_count_label->text())
                  .hasMatch())
      << window->file_count_label->text().toStdString();
  const QStringList lines = terminal_messages(*window);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.front(), QStringLiteral("V8.75 UIノンブロッキングプレビューを起動します..."));
  // The finish line ends with the elapsed time, so only its start is compared.
  EXPECT_TRUE(lines.back().startsWith(QStringLiteral("検索完了。結果ウィンドウを開きます。(所要時間: ")))
      << lines.back().toStdString();

  // The folder entry and the radio buttons no longer matter: AND of the two words would find
  // nothing, the refine search finds both.
  QTemporaryDir empty;
  // The first search switched refine on, so this search reads the active window's files instead of
  // this empty folder.
  window->folder_entries[0]->setText(empty.path());
  window->keyword_entries[0]->setText(QStringLiteral("alpha"));
  window->keyword_entries[1]->setText(QStringLiteral("beta"));
  search();
  SearchResultWindow* refined = newest_window();
  ASSERT_NE(refined, first);
  EXPECT_EQ(sorted(refined->matched_files()),
            (std::vector<std::string>{path_of("alpha_1.txt"), path_of("beta_1.txt")}));
  EXPECT_EQ(result_windows().size(), 2u);
}

void press_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

// A keyboard alone: Tab from the last field of the form reaches the search button, Space presses
// it, and the new result window takes the focus on its table.
TEST_F(SearchFlow, TabAndSpaceStartASearchAndTheNewWindowTakesTheFocus) {
  window->folder_entries[0]->setText(folder.path());
  window->show();
  window->activateWindow();
  // Activation depends on the window system, so it is awaited rather than assumed.
  ASSERT_TRUE(pump_until([&] { return window->isActiveWindow(); }));
  window->size_max_entry->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(pump_until([&] { return window->size_max_entry->hasFocus(); }));

  // Tab goes to the focus widget, size_max_entry, whose next stop must be the search button.
  press_key(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(window->search_btn->hasFocus()) << QApplication::focusWidget()->metaObject()->className();
  press_key(window->search_btn, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  ASSERT_TRUE(pump_until([&] { return newest_window() != nullptr && !is_searching(); }));
  SearchResultWindow* result = newest_window();
  // The new window must become active and its table must hold the focus.
  EXPECT_TRUE(pump_until([&] {
    return QApplication::activeWindow() == result && result->table_view()->hasFocus();
  })) << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
}

TEST_F(SearchFlow, RefineNarrowsSelectedRowsOnlyWhenSeveralAreSelected) {
  window->folder_entries[0]->setText(folder.path());
  window->keyword_entries[0]->setText(QStringLiteral("_1"));
  search();
  SearchResultWindow* first = newest_window();
  ASSERT_TRUE(first);

  struct Case {
    const char* name;
    std::vector<std::string> selected;
    std::vector<std::string> hits;
  };
  // One selected row narrows all of the first window's hits; two or more narrow only the selected
  // rows.
  const Case cases[] = {
      {"one selected row narrows every hit", {path_of("alpha_1.txt")},
       {path_of("alpha_1.txt"), path_of("beta_1.txt"), path_of("gamma_1.txt")}},
      {"two selected rows narrow those rows",
       {path_of("alpha_1.txt"), path_of("gamma_1.txt")},
       {path_of("alpha_1.txt"), path_of("gamma_1.txt")}},
  };
  for (const Case& c : cases) {
    // Each search makes its new window active, so the first window is reactivated before every
    // case.
    set_active_window(first);
    select_rows(first, c.selected);
    search();
    SearchResultWindow* refined = newest_window();
    ASSERT_NE(refined, first) << c.name;
    EXPECT_EQ(sorted(refined->matched_files()), c.hits) << c.name;
  }
}

TEST_F(SearchFlow, AFolderAndItsOwnSubFolderYieldEachFileOnceWithItsOwnRecord) {
  // Adds an empty nested file sub/epsilon_1.txt. sub is entered twice and its parent once, so the
  // file is reachable three ways.
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
  QFile nested(folder.filePath(QStringLiteral("sub/epsilon_1.txt")));
  ASSERT_TRUE(nested.open(QIODevice::WriteOnly));
  nested.close();
  window->folder_entries[0]->setText(folder.filePath(QStringLiteral("sub")));
  window->folder_entries[1]->setText(folder.path());
  window->folder_entries[2]->setText(folder.filePath(QStringLiteral("sub")));
  window->keyword_entries[0]->setText(QStringLiteral("_1"));
  search();

  SearchResultWindow* result = newest_window();
  ASSERT_TRUE(result);
  const std::vector<std::string>& hits = result->matched_files();
  EXPECT_EQ(sorted(hits), (std::vector<std::string>{path_of("alpha_1.txt"), path_of("beta_1.txt"),
                                                     path_of("gamma_1.txt"),
                                                     path_of("sub/epsilon_1.txt")}));
  // Hits follow the folder entries in order, and sub is the first entry.
  EXPECT_EQ(hits.front(), path_of("sub/epsilon_1.txt")) << "the first folder's hits come first";
  const std::vector<std::string>& infos = result->info_files();
  ASSERT_EQ(infos.size(), hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i)
    EXPECT_TRUE(infos[i].size() > hits[i].size() &&
                infos[i].compare(infos[i].size() - hits[i].size() - 1, std::string::npos,
                                 "," + hits[i]) == 0)
        << infos[i] << " does not describe " << hits[i];
}

TEST_F(SearchFlow, UnreadableEndDateReportsAThreadErrorAndOpensNoWindow) {
  window->folder_entries[0]->setText(folder.path());
  // Month 13 cannot be read, so the worker fails and the terminal ends with a thread error.
  window->end_date_entry->setText(QStringLiteral("2024/13/01"));
  search();
  process_ui_tasks();
  EXPECT_TRUE(result_windows().empty());
  const QStringList lines = terminal_messages(*window);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.back().startsWith(QStringLiteral("スレッドエラー: "))) << lines.back().toStdString();
  // A failed search leaves the label at Ready.
  EXPECT_EQ(window->file_count_label->text(), QStringLiteral("Ready"));
}

TEST_F(SearchFlow, NoFolderAndRefineOffOpensAnEmptyWindow) {
  // With no folder and refine off in a fresh window, the search still finishes and opens a window.
  search();
  SearchResultWindow* result = newest_window();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->matched_files().empty());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^前回の検索: 結果0件 \\(\\d+\\.\\d\\d秒\\)$"))
                  .match(window->file_count_label->text())
                  .hasMatch());
}

}  // namespace
}  // namespace tandrel::testing
