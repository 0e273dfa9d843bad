// SearchResultWindow offscreen: lifecycle, chunked fill, sorting, selection, target files, the
// refine target and clicks.

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardItemModel>
#include <QWidgetAction>

#include <algorithm>
#include <set>

#include "app/feature_commands.h"
#include "core/capabilities.h"
#include "results/result_commands.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/accessible_names.h"
#include "support/scripted_dialogs.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::numbered_hits;
using testing::pump_until;
using testing::ResultWindowTest;

// Helpers and tests that drive a SearchResultWindow through its accessors and through events sent
// straight to the table view or its viewport. select_rows and selected_rows set and read the
// selection as whole rows, and click sends a single mouse event at a row's column 1 cell or below
// the last row. The tests cover the title and status while rows load, the fill of 500 rows per
// step and how sorting, refills and replaced lists abandon a fill, the check marks and size totals
// that follow the selection, and the target files. They also cover the refine target shared by
// registered windows, mouse and keyboard handling, optional commands and accessibility.
void select_rows(SearchResultWindow* window, std::initializer_list<int> rows) {
  QItemSelection selection;
  for (int row : rows) {
    // Selecting from the first to the last column makes selectedRows report the row.
    selection.select(window->table_model()->index(row, 0),
                     window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
  }
  window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::set<int> selected_rows(SearchResultWindow* window) {
  std::set<int> rows;
  // selectedRows lists only rows whose every column is selected, which select_rows guarantees.
  for (const QModelIndex& index : window->table_view()->selectionModel()->selectedRows()) {
    rows.insert(index.row());
  }
  return rows;
}

void click(SearchResultWindow* window, int row, Qt::MouseButton button,
           QEvent::Type type = QEvent::MouseButtonPress) {
  QWidget* viewport = window->table_view()->viewport();
  // Row -1 aims 5 pixels in and 3 above the viewport's bottom, below the last row when the table
  // has few rows.
  const QPoint pos = row >= 0 ? window->table_view()->visualRect(window->table_model()->index(row, 1)).center()
                              : QPoint(5, viewport->height() - 3);
  QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

void show_and_settle(SearchResultWindow* window) {
  window->show();
  QCoreApplication::processEvents();
}

TEST_F(ResultWindowTest, ShowsAtOnceWhileLoadingThenTitlesTheHitCount) {
  // The title ends in a clock time as hh:mm:ss.
  const QRegularExpression loading(R"(^Search Results \(Loading\.\.\.\) - \d\d:\d\d:\d\d$)");
  const QRegularExpression ready(R"(^Search Results \(3 hits\) - \d\d:\d\d:\d\d$)");
  // open rather than open_ready, so the window is checked before any row arrives.
  SearchResultWindow* window = open(numbered_hits(3), QString("Unknown(FastMode)"), 3.5);
  EXPECT_TRUE(loading.match(window->windowTitle()).hasMatch()) << window->windowTitle().toStdString();
  EXPECT_EQ(window->table_model()->rowCount(), 0);
  // The time is shown with two decimals, so 3.5 becomes 3.50.
  EXPECT_EQ(window->status_label()->text(), "   スキャン:Unknown(FastMode)件, ヒット:3件, 時間:3.50秒");
  EXPECT_EQ(window->size(), QSize(1500, 750));
  EXPECT_FALSE(window->undo_button()->isEnabled());
  EXPECT_EQ(window->preview_label()->text(), "PREVIEW");

  ASSERT_TRUE(pump_until([window] { return window->windowTitle().contains("hits"); }, false));
  EXPECT_TRUE(ready.match(window->windowTitle()).hasMatch()) << window->windowTitle().toStdString();
  EXPECT_EQ(window->table_model()->rowCount(), 3);
  EXPECT_EQ(column_texts(window, ResultColumn::Name),
            (std::vector<QString>{"f0000.jpg", "f0001.jpg", "f0002.jpg"}));
  EXPECT_EQ(window->table_model()->index(1, static_cast<int>(ResultColumn::Size)).data().toString(),
            "0.01 MB");
}

TEST_F(ResultWindowTest, EmptyListTitlesZeroHitsInsertsNothingAndStartsNoTimer) {
  // No time was given, so the status shows N/A for it.
  SearchResultWindow* window = open_ready({}, QString("10"), std::nullopt);
  EXPECT_TRUE(window->windowTitle().startsWith("Search Results (0 hits) - "));
  // populate_tree advances the generation even with nothing to insert, and starts no pending step.
  const int generation = window->populate_generation();
  window->populate_tree();
  EXPECT_EQ(window->populate_generation(), generation + 1);
  EXPECT_EQ(window->table_model()->rowCount(), 0);
  EXPECT_FALSE(window->fill_pending());
  EXPECT_EQ(window->status_label()->text(), "   スキャン:10件, ヒット:0件, 時間:N/A");
}

TEST_F(ResultWindowTest, SixHundredRowsFillInTwoSteps) {
  SearchResultWindow* window = open_ready(numbered_hits(600));
  // With every row in, populate_tree starts over: it clears and inserts the first 500 of the 600
  // rows, leaving one step for the last 100.
  finish_fill(window);
  window->populate_tree();
  EXPECT_EQ(window->table_model()->rowCount(), 500);
  EXPECT_TRUE(window->fill_pending());
  finish_fill(window);
  EXPECT_EQ(window->table_model()->rowCount(), 600);
  EXPECT_EQ(column_texts(window, ResultColumn::Path).back(), "/data/f0599.jpg");
}

TEST_F(ResultWindowTest, SortingDuringAFillEndsWithEveryRowOnceInTheNewOrder) {
  SearchResultWindow* window = open_ready(numbered_hits(1300));
  ASSERT_TRUE(window->fill_pending());
  ASSERT_EQ(window->table_model()->rowCount(), 500);
  // The first click sorts by size ascending and the second reverses it; each click restarts the
  // fill while 800 rows are still pending.
  Q_EMIT window->table_view()->horizontalHeader()->sectionClicked(static_cast<int>(ResultColumn::Size));
  Q_EMIT window->table_view()->horizontalHeader()->sectionClicked(static_cast<int>(ResultColumn::Size));
  finish_fill(window);
  // Let any step of the abandoned fills come due; none may add rows.
  QElapsedTimer settle;
  settle.start();
  pump_until([&] { return settle.elapsed() > 50; });

  // Sizes grow with the number, so descending size is descending number, every row once.
  std::vector<QString> expected;
  for (int i = 1299; i >= 0; --i) expected.push_back(QString::asprintf("/data/f%04d.jpg", i));
  EXPECT_EQ(column_texts(window, ResultColumn::Path), expected);
}

TEST_F(ResultWindowTest, HeadingClicksToggleDirectionAndMoveTheMark) {
  SearchResultWindow* window = open_ready(numbered_hits(3));
  QHeaderView* header = window->table_view()->horizontalHeader();
  auto headings = [window] {
    std::vector<QString> texts;
    for (int i = 0; i < RESULT_COLUMN_COUNT; ++i) {
      texts.push_back(window->table_model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    return texts;
  };
  // clicked is the heading clicked, expected every heading's text afterwards, first_name the top
  // row's name.
  struct Step {
    ResultColumn clicked;
    std::vector<QString> expected;
    QString first_name;
  };
  // Name sorts ascending, a second Name click reverses it, and moving to Size starts ascending
  // again with the mark moved there.
  const std::vector<Step> steps = {
      {ResultColumn::Name, {"☑", "名前 ▲", "フルパス", "更新日時", "種類", "サイズ"}, "f0000.jpg"},
      {ResultColumn::Name, {"☑", "名前 ▼", "フルパス", "更新日時", "種類", "サイズ"}, "f0002.jpg"},
      {ResultColumn::Size, {"☑", "名前", "フルパス", "更新日時", "種類", "サイズ ▲"}, "f0000.jpg"},
      // The check heading sorts nothing and keeps the marks.
      {ResultColumn::Check, {"☑", "名前", "フルパス", "更新日時", "種類", "サイズ ▲"}, "f0000.jpg"},
  };
  for (const Step& step : steps) {
    Q_EMIT header->sectionClicked(static_cast<int>(step.clicked));
    finish_fill(window);
    EXPECT_EQ(headings(), step.expected);
    EXPECT_EQ(column_texts(window, ResultColumn::Name).front(), step.first_name);
  }
  // After the check heading, Size ascending is still the sort in force.
  EXPECT_EQ(window->sort_col(), ResultColumn::Size);
  EXPECT_FALSE(window->sort_reverse());
}

TEST_F(ResultWindowTest, SelectionMarksAndStatusTextFollowTheSelection) {
  // The third field of each record is the size in MB.
  HitList hits{{"/d/a.jpg", "/d/b.jpg", "/d/c.jpg"},
               {"c,2024/01/01 00:00:00,1.50,/d/a.jpg", "c,2024/01/01 00:00:00,2.25,/d/b.jpg",
                "c,2024/01/01 00:00:00,9.00,/d/c.jpg"}};
  // Without a scan count the status starts with the hit count.
  SearchResultWindow* window = open_ready(hits, std::nullopt, std::nullopt);
  const QString base = "   ヒット:3件, 時間:N/A";
  ASSERT_EQ(window->status_label()->text(), base);

  select_rows(window, {0, 1});
  // Rows 0 and 1 total 1.50 + 2.25 = 3.75 MB.
  EXPECT_EQ(window->status_label()->text(), base + "   |   ★ 選択中: 2件 (合計 3.75 MB)");
  EXPECT_EQ(column_texts(window, ResultColumn::Check), (std::vector<QString>{"☑", "☑", "☐"}));

  window->table_view()->selectionModel()->clearSelection();
  EXPECT_EQ(window->status_label()->text(), base);
  EXPECT_EQ(column_texts(window, ResultColumn::Check), (std::vector<QString>{"☐", "☐", "☐"}));

  // A refill drops the selection and the marks with it.
  select_rows(window, {2});
  // Sorting refills the table, so the selected row 2 and its mark are gone.
  window->sort_column(ResultColumn::Name);
  EXPECT_EQ(window->status_label()->text(), base);
  EXPECT_TRUE(std::none_of(window->tree_data().begin(), window->tree_data().end(),
                           [](const ResultRow& row) { return row.checked; }));
}

TEST_F(ResultWindowTest, TargetFilesAreTheSelectionOnlyFromTwoRowsOn) {
  SearchResultWindow* window = open_ready(numbered_hits(4));
  window->sort_column(ResultColumn::Name);
  // Descending by name, row 0 is f0003 and row 3 is f0000.
  window->sort_column(ResultColumn::Name);  // descending: table order differs from the list
  finish_fill(window);
  const std::vector<std::string> all = {"/data/f0000.jpg", "/data/f0001.jpg", "/data/f0002.jpg",
                                        "/data/f0003.jpg"};
  EXPECT_EQ(window->get_target_files(), all);
  select_rows(window, {1});
  // A single selected row still gives the whole list in list order.
  EXPECT_EQ(window->get_target_files(), all);
  select_rows(window, {3, 0});
  // Rows 3 and 0 come out in table order, row 0's f0003 first, whatever the order given to
  // select_rows.
  EXPECT_EQ(window->get_target_files(),
            (std::vector<std::string>{"/data/f0003.jpg", "/data/f0000.jpg"}));
}

TEST_F(ResultWindowTest, SelectAllDuringAnUnfinishedFillTakesOnlyInsertedRows) {
  SearchResultWindow* window = open_ready(numbered_hits(1200));
  // 1200 hits: only the first 500 rows are in the table while the rest wait.
  ASSERT_EQ(window->table_model()->rowCount(), 500);
  window->select_all_button()->click();
  EXPECT_EQ(selected_rows(window).size(), 500u);
  EXPECT_TRUE(window->status_label()->text().contains("★ 選択中: 500件"));
  finish_fill(window);
  EXPECT_EQ(window->table_model()->rowCount(), 1200);
  // The 700 rows inserted later stay unselected and unchecked.
  EXPECT_EQ(selected_rows(window).size(), 500u);
  EXPECT_FALSE(window->tree_data()[700].checked);
  EXPECT_EQ(window->table_model()->index(700, 0).data().toString(), "☐");
  window->select_none_button()->click();
  EXPECT_TRUE(selected_rows(window).empty());
  // last_status_base is the status without the selection part.
  EXPECT_EQ(window->status_label()->text(), window->last_status_base());
}

TEST_F(ResultWindowTest, RefineButtonShowsAndTakesTheTarget) {
  // Each registered window becomes the refine target, so the second one holds it here.
  SearchResultWindow* first = open_registered(numbered_hits(2));
  SearchResultWindow* second = open_registered(numbered_hits(2));
  EXPECT_EQ(second->refine_button()->text(), "⬇️ 絞り込み対象（選択中）");
  EXPECT_EQ(first->refine_button()->text(), "絞り込み対象");
  // refine_checked is reset so the click is seen to set it again.
  refine_checked = false;
  first->refine_button()->click();
  EXPECT_EQ(current_active_window(), first);
  EXPECT_TRUE(refine_checked);
  EXPECT_EQ(first->refine_button()->text(), "⬇️ 絞り込み対象（選択中）");
  EXPECT_EQ(second->refine_button()->text(), "絞り込み対象");
}

TEST_F(ResultWindowTest, ClosingTheRefineTargetClearsItClosingAnotherDoesNot) {
  SearchResultWindow* first = open_registered(numbered_hits(2));
  SearchResultWindow* second = open_registered(numbered_hits(2));
  ASSERT_TRUE(refine_checked);

  // Closing a window that is not the target only drops it from the list.
  first->close();
  EXPECT_EQ(current_active_window(), second);
  EXPECT_TRUE(refine_checked);
  EXPECT_EQ(result_windows(), std::vector<RefineTarget*>{second});

  // Closing the target leaves no target and clears refine_checked.
  second->on_close();
  EXPECT_EQ(current_active_window(), nullptr);
  EXPECT_FALSE(refine_checked);
  EXPECT_TRUE(result_windows().empty());
  // Windows are deleted through deferred deletion, and the guarded entries of windows_ turn null
  // then.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(windows_[0].isNull() && windows_[1].isNull());
}

TEST_F(ResultWindowTest, RowsArrivingForAClosedWindowDoNothing) {
  SearchResultWindow* closed = open(numbered_hits(3));
  closed->on_close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(windows_[0].isNull());
  // A window opened later has its rows prepared after the closed one's task was posted.
  SearchResultWindow* later = open_ready(numbered_hits(3));
  // The later window's rows arrive normally, after the closed window's posted task ran with
  // nothing to fill.
  EXPECT_EQ(later->table_model()->rowCount(), 3);
}

TEST_F(ResultWindowTest, InstalledRowsReplaceTheTableAndItsSelection) {
  SearchResultWindow* window = open_ready(numbered_hits(700));
  // 700 hits leave a step pending, and every row is checked before the rows are replaced.
  window->toggle_all(true);
  window->install_tree_data(prepare_tree_data(std::vector<std::string>{"/n/a", "/n/b"}, {}));
  EXPECT_EQ(column_texts(window, ResultColumn::Path), (std::vector<QString>{"/n/a", "/n/b"}));
  EXPECT_EQ(column_texts(window, ResultColumn::Check), (std::vector<QString>{"☐", "☐"}));
  // The replaced rows take no checks or selection total with them.
  EXPECT_EQ(window->status_label()->text(), window->last_status_base());
  EXPECT_FALSE(window->fill_pending());
  // No pending step of the old fill may add rows afterwards.
  finish_fill(window);
  EXPECT_EQ(window->table_model()->rowCount(), 2);
}

TEST_F(ResultWindowTest, RowsOfAReplacedListAreDropped) {
  SearchResultWindow* window = open(numbered_hits(3));
  // Replacing the lists before the rows arrive makes the rows prepared for the old list stale.
  window->set_lists({"/new/only.txt"}, {"c,m,1.00,/new/only.txt"});
  // Waiting for a later window lets the stale rows reach the first one, which must drop them.
  SearchResultWindow* later = open_ready(numbered_hits(1));
  ASSERT_EQ(later->table_model()->rowCount(), 1);
  EXPECT_TRUE(window->tree_data().empty());
  EXPECT_TRUE(window->windowTitle().contains("Loading"));
}

TEST_F(ResultWindowTest, LeftClickSelectsThenAsksForThePreviewLater) {
  SearchResultWindow* window = open_ready(numbered_hits(5));
  show_and_settle(window);
  click(window, 2, Qt::LeftButton);
  click(window, 2, Qt::LeftButton, QEvent::MouseButtonRelease);
  EXPECT_EQ(selected_rows(window), (std::set<int>{2}));
  // The preview is asked for after a delay, not during the click.
  EXPECT_EQ(window->last_preview_request(), "");
  EXPECT_TRUE(pump_until([window] { return !window->last_preview_request().empty(); }));
  EXPECT_EQ(window->last_preview_request(), "/data/f0002.jpg");

  // Below the last row: the selection handling of the view only, no preview.
  click(window, -1, Qt::LeftButton);
  click(window, -1, Qt::LeftButton, QEvent::MouseButtonRelease);
  QElapsedTimer settle;
  settle.start();
  // Twice the delay gives any request from the empty-area click time to arrive.
  pump_until([&] { return settle.elapsed() > 2 * SearchResultWindow::PREVIEW_DELAY_MS; });
  EXPECT_EQ(window->last_preview_request(), "/data/f0002.jpg");
  select_rows(window, {2});
  // Row 2 is made current so that Down moves from it.
  window->table_view()->setCurrentIndex(window->table_model()->index(2, 1));

  // The arrow keys move the current row and ask at once.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(window->table_view(), &down);
  EXPECT_EQ(window->last_preview_request(), "/data/f0003.jpg");
  EXPECT_EQ(selected_rows(window), (std::set<int>{3}));
}

TEST_F(ResultWindowTest, SecondaryClickKeepsASelectionItHitsAndReplacesOneItMisses) {
  SearchResultWindow* window = open_ready(numbered_hits(6));
  show_and_settle(window);
  // before is the selection set up, row and button the click, after the expected selection,
  // preview the expected request or empty for none.
  struct Case {
    std::set<int> before;
    int row;
    Qt::MouseButton button;
    std::set<int> after;
    std::string preview;
  };
  // A right click inside the selection keeps it and one outside replaces it, both previewing the
  // clicked row; a middle click and a right click below the rows change nothing.
  const std::vector<Case> cases = {
      {{1, 2}, 2, Qt::RightButton, {1, 2}, "/data/f0002.jpg"},
      {{1, 2}, 4, Qt::RightButton, {4}, "/data/f0004.jpg"},
      {{0}, 5, Qt::MiddleButton, {0}, ""},
      {{1, 2}, -1, Qt::RightButton, {1, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    QItemSelection selection;
    for (int row : c.before) {
      selection.select(window->table_model()->index(row, 0),
                       window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
    }
    window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Hide the previous case's menu so that isVisible reports this click.
    window->context_menu()->hide();
    const std::string previous_preview = window->last_preview_request();
    click(window, c.row, c.button);
    EXPECT_EQ(selected_rows(window), c.after);
    EXPECT_EQ(window->last_preview_request(), c.preview.empty() ? previous_preview : c.preview);
    // Only a right click on a row opens the menu.
    EXPECT_EQ(window->context_menu()->isVisible(), c.row >= 0 && c.button == Qt::RightButton);
  }
  window->context_menu()->hide();
}

TEST_F(ResultWindowTest, InitialSashSitsAtSeventyPercentOfTheWidth) {
  SearchResultWindow* window = open_ready(numbered_hits(1));
  show_and_settle(window);
  ASSERT_EQ(window->width(), 1500);
  // 1050 is seventy percent of the 1500 pixel width.
  EXPECT_TRUE(pump_until([window] { return window->splitter()->sizes().front() == 1050; }));
}

struct OptionalEntryCase {
  bool xlsx, trash;
};

TEST_F(ResultWindowTest, OptionalCapabilitiesShapeTheToolbarAndMenu) {
  testing::ScriptedDialogs dialogs;  // the trash command behind the entry answers its empty selection
  // Both capabilities on, then both off; a new window is opened for each pair.
  for (const OptionalEntryCase c : {OptionalEntryCase{true, true}, OptionalEntryCase{false, false}}) {
    capabilities().xlsx_available = c.xlsx;
    capabilities().trash_available = c.trash;
    SearchResultWindow* window = open(numbered_hits(1));
    EXPECT_EQ(window->command_button(ResultCommand::Excel) != nullptr, c.xlsx);
    EXPECT_EQ(window->command_action(ResultCommand::Trash)->isEnabled(), c.trash);
    EXPECT_EQ(window->command_action(ResultCommand::Trash)->text(), c.trash ? "🗑️ ゴミ箱へ移動 (選択中)"
                                                    : "🗑️ ゴミ箱へ移動 (利用不可)");
    // The trash entry, a separator, and the undo of file operations last.
    const QList<QAction*> entries = window->context_menu()->actions();
    ASSERT_GE(entries.size(), 3);
    // The menu ends with the trash entry, a separator and the undo entry, in that order.
    EXPECT_EQ(entries[entries.size() - 3], window->command_action(ResultCommand::Trash));
    EXPECT_TRUE(entries[entries.size() - 2]->isSeparator());
    EXPECT_EQ(entries.last(), window->command_action(ResultCommand::UndoFileOperation));
    EXPECT_EQ(entries.last()->text(), "↩ ファイル操作を元に戻す");
    EXPECT_FALSE(entries.last()->isEnabled()) << "nothing to undo in a new window";
    if (auto* entry = dynamic_cast<QWidgetAction*>(window->command_action(ResultCommand::Trash))) {
      // The red entry is a button inside the menu; pressing it must run the menu action.
      int triggered = 0;
      QObject::connect(window->command_action(ResultCommand::Trash), &QAction::triggered, [&triggered] { ++triggered; });
      static_cast<QPushButton*>(entry->defaultWidget())->click();
      EXPECT_EQ(triggered, 1);
    }
  }
  // Restore both capabilities so later tests see them on.
  capabilities().xlsx_available = true;
  capabilities().trash_available = true;
}

// Each toolbar button and menu entry runs its command's installed handler on
// its own window, and a command without a handler does nothing.
TEST_F(ResultWindowTest, ButtonsAndMenuEntriesRunTheirCommands) {
  SearchResultWindow* window = open(numbered_hits(2));
  show_and_settle(window);
  std::vector<std::pair<ResultCommand, SearchResultWindow*>> ran;
  for (int i = 0; i < static_cast<int>(ResultCommand::Count); ++i) {
    const auto command = static_cast<ResultCommand>(i);
    // Every command gets a handler that records which command ran and on which window.
    set_result_command_handler(command, [&ran, command](SearchResultWindow& target) {
      ran.emplace_back(command, &target);
    });
  }
  // button and action tell whether the command has a toolbar button and a menu entry.
  struct Case {
    ResultCommand command;
    bool button, action;
  };
  const std::vector<Case> cases = {
      {ResultCommand::ContentRefine, true, false}, {ResultCommand::Undo, true, false},
      {ResultCommand::CopyPaths, true, true},      {ResultCommand::Copy, true, true},
      {ResultCommand::Move, true, true},           {ResultCommand::RenameBatch, true, false},
      {ResultCommand::RenameSequential, true, false}, {ResultCommand::RenameSingle, false, true},
      {ResultCommand::Trash, false, true},         {ResultCommand::OpenLocation, false, true},
      {ResultCommand::Gallery, true, false},       {ResultCommand::Map, true, false},
      {ResultCommand::Excel, true, false},         {ResultCommand::Duplicates, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    ran.clear();
    QPushButton* button = window->command_button(c.command);
    QAction* action = window->command_action(c.command);
    ASSERT_EQ(button != nullptr, c.button);
    ASSERT_EQ(action != nullptr, c.action);
    if (button != nullptr) {
      // Some buttons start disabled, as undo does in a new window, and click does nothing on a
      // disabled button.
      button->setEnabled(true);
      button->click();
    }
    if (action != nullptr) action->trigger();
    // A command with both a button and an entry runs twice, once for each.
    const std::size_t expected = (c.button ? 1u : 0u) + (c.action ? 1u : 0u);
    ASSERT_EQ(ran.size(), expected);
    for (const auto& [command, target] : ran) {
      EXPECT_EQ(command, c.command);
      EXPECT_EQ(target, window);
    }
  }

  // An empty handler removes Gallery's handler, so its button must record nothing.
  set_result_command_handler(ResultCommand::Gallery, {});
  ran.clear();
  window->command_button(ResultCommand::Gallery)->click();
  EXPECT_TRUE(ran.empty());
  // Put the feature handlers back for later tests.
  install_feature_commands();
}

// The keys a keyboard user opens and acts on a row with, on the view alone (the window would start
// the desktop's opener): Return and Enter ask to open the current row as a double click does, the
// Menu key and Shift+F10 ask for the menu on the current row's cell, other chords ask nothing.
TEST(ResultTableViewKeys, OpenAndMenuKeysActOnTheCurrentRow) {
  // A plain 6 by 3 model is enough for the view's keys, with no window involved.
  QStandardItemModel model(6, 3);
  ResultTableView view(nullptr);
  view.setModel(&model);
  view.resize(400, 300);
  view.show();
  QCoreApplication::processEvents();
  std::vector<int> opened;
  std::vector<std::pair<int, QPoint>> menus;
  QObject::connect(&view, &ResultTableView::open_requested, [&](int row) { opened.push_back(row); });
  QObject::connect(&view, &ResultTableView::menu_key_pressed,
                   [&](int row, const QPoint& at) { menus.emplace_back(row, at); });
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool opens, menu;
  };
  // Only plain Return, keypad Enter, the Menu key and Shift+F10 ask anything.
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, true, false},
      {Qt::Key_Enter, Qt::KeypadModifier, true, false},
      {Qt::Key_Return, Qt::ControlModifier, false, false},
      {Qt::Key_Menu, Qt::NoModifier, false, true},
      {Qt::Key_F10, Qt::ShiftModifier, false, true},
      {Qt::Key_F10, Qt::NoModifier, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    opened.clear();
    menus.clear();
    // Each key acts from row 4's cell in column 2.
    view.setCurrentIndex(model.index(4, 2));
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(&view, &press);
    EXPECT_EQ(opened, c.opens ? std::vector<int>{4} : std::vector<int>{});
    ASSERT_EQ(menus.size(), c.menu ? 1u : 0u);
    if (c.menu) {
      EXPECT_EQ(menus[0].first, 4);
      const QRect cell = view.visualRect(model.index(4, 2));
      // The menu position is global; mapped back to the viewport it must fall inside the current
      // cell.
      EXPECT_TRUE(cell.contains(view.viewport()->mapFromGlobal(menus[0].second))) << "at the row";
    }
  }
  // A double click asks the same; without a current row the keys ask nothing.
  const QPoint on_row = view.visualRect(model.index(1, 0)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, on_row, view.viewport()->mapToGlobal(on_row), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
  }
  EXPECT_EQ(opened, std::vector<int>{1});
  opened.clear();
  menus.clear();
  // Without a current row, the keys have no row to ask for.
  view.setCurrentIndex(QModelIndex());
  for (int key : {Qt::Key_Return, Qt::Key_Menu}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(menus.empty());
}

TEST_F(ResultWindowTest, MenuKeyOpensTheContextMenuOnTheCurrentRow) {
  SearchResultWindow* window = open_ready(numbered_hits(6));
  show_and_settle(window);
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier},
                                       std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
    window->context_menu()->hide();
    select_rows(window, {1, 2});
    // NoUpdate moves the current row to 2 without touching the selection of rows 1 and 2.
    window->table_view()->selectionModel()->setCurrentIndex(window->table_model()->index(2, 1),
                                                            QItemSelectionModel::NoUpdate);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(window->table_view(), &press);
    EXPECT_TRUE(window->context_menu()->isVisible());
    EXPECT_EQ(selected_rows(window), (std::set<int>{1, 2})) << "the selection it acts on stays";
    // The menu key also asks for the current row's preview.
    EXPECT_EQ(window->last_preview_request(), "/data/f0002.jpg");
  }
  window->context_menu()->hide();
}

// Tab and Shift+Tab go on to the window's other controls instead of walking the cells.
TEST_F(ResultWindowTest, TabLeavesTheTable) {
  SearchResultWindow* window = open_ready(numbered_hits(3));
  show_and_settle(window);
  // Focus moves need an active window, so the test waits for activation.
  window->activateWindow();
  ASSERT_TRUE(pump_until([window] { return window->isActiveWindow(); }));
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier},
                                       std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
    window->table_view()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(window->table_view()->hasFocus());
    window->table_view()->setCurrentIndex(window->table_model()->index(1, 1));
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(window->table_view(), &press);
    EXPECT_FALSE(window->table_view()->hasFocus()) << key;
    // Leaving the table does not move its current cell.
    EXPECT_EQ(window->table_view()->currentIndex(), window->table_model()->index(1, 1));
  }
}

// A screen reader names every control of the window, its menu included.
TEST_F(ResultWindowTest, EveryControlHasAName) {
  SearchResultWindow* window = open_ready(numbered_hits(3));
  // unnamed_controls lists controls without an accessible name, so the joined text must be empty.
  EXPECT_EQ(testing::unnamed_controls(window).join(QStringLiteral(", ")).toStdString(), "");
  EXPECT_EQ(window->content_keyword_entry()->accessibleName(), "中身検索");
  EXPECT_EQ(window->table_view()->accessibleName(), "検索結果");
}

// An open context menu is a child of its window in the accessibility tree, so that a screen reader
// walking the tree finds it; a closed one is not.
TEST_F(ResultWindowTest, AnOpenContextMenuIsInTheAccessibilityTree) {
  SearchResultWindow* window = open_ready(numbered_hits(3));
  show_and_settle(window);
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window);
  ASSERT_TRUE(tree);
  // Index of the context menu among the window's accessible children, or -1 when it is not there.
  const auto menu_index = [&]() -> int {
    for (int i = 0; i < tree->childCount(); ++i) {
      if (QAccessibleInterface* child = tree->child(i); child && child->object() == window->context_menu())
        return i;
    }
    return -1;
  };
  const int closed_count = tree->childCount();
  EXPECT_EQ(menu_index(), -1);
  window->table_view()->setCurrentIndex(window->table_model()->index(1, 1));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
  QApplication::sendEvent(window->table_view(), &press);
  ASSERT_TRUE(window->context_menu()->isVisible());
  const int at = menu_index();
  ASSERT_GE(at, 0);
  // The open menu adds exactly one child to the window.
  EXPECT_EQ(tree->childCount(), closed_count + 1);
  QAccessibleInterface* menu = tree->child(at);
  EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
  EXPECT_EQ(tree->indexOfChild(menu), at);
  EXPECT_GT(menu->childCount(), 5);
  window->context_menu()->hide();
  // Once hidden, the menu is no longer a child and the count returns to what it was.
  EXPECT_EQ(menu_index(), -1);
  EXPECT_EQ(tree->childCount(), closed_count);
}

}  // namespace
}  // namespace tandrel
