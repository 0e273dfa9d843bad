// "📊 EXCEL" from a result window offscreen: the row choice, the question, the save dialog, the
// background step and its boxes, with scripted dialogs and a recording opener.

#include <QDir>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/terminal.h"
#include "export/excel_command.h"
#include "platform/fake_opener.h"
#include "results/result_commands.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/scripted_dialogs.h"
#include "workbook_reader.h"

namespace tandrel {
namespace {

using testing::numbered_hits;
using testing::pump_until;
using testing::read_workbook;
using testing::ScriptedDialogs;

// Each test gets its own scripted dialogs, recording opener, temporary folder and list of terminal
// lines; SetUp routes the terminal into that list and TearDown unhooks it before the base
// teardown.
class ExcelCommandTest : public testing::ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    // The first 11 characters of each terminal line are dropped, so the assertions below compare
    // only the text after them.
    set_terminal_sink([this](const QString& line) { lines.push_back(line.mid(11)); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be cleared before the fixture goes away, or a
    // late line from a background export would reach a destroyed object.
    set_terminal_sink({});
    ResultWindowTest::TearDown();
  }

  std::string target(const char* name) const { return dir.filePath(name).toStdString(); }

  // Pumps events until some recorded dialog has the given title and is not the yes/no/cancel
  // question, so the opening question never counts as the final box; false means pump_until gave
  // up.
  bool wait_for_box(const QString& title) {
    return pump_until([&] {
      for (const auto& call : dialogs.calls) {
        if (call.title == title && call.kind != "yes_no_cancel") return true;
      }
      return false;
    });
  }

  // Each listed row is selected across every column, and ClearAndSelect replaces any earlier
  // selection; for example {3, 4} leaves exactly rows 3 and 4 selected.
  static void select(SearchResultWindow* window, std::initializer_list<int> rows) {
    QItemSelection selection;
    for (int row : rows) {
      selection.select(window->table_model()->index(row, 0),
                       window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
    }
    window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }

  ScriptedDialogs dialogs;
  testing::FakeOpener opener;
  QTemporaryDir dir;
  std::vector<QString> lines;
};

// Two runs: the first stops at the question (Cancel), the second passes the question (No) and
// stops at the save dialog, so three dialog calls in all and nothing written or printed.
TEST_F(ExcelCommandTest, CancelAtTheQuestionOrTheDialogLeavesNoTrace) {
  SearchResultWindow* window = open_ready(numbered_hits(3));
  finish_fill(window);
  // Answers are consumed in order across both runs: Cancel for the first question, No for the
  // second.
  dialogs.yes_no_cancel_answers = {Dialogs::Answer::Cancel, Dialogs::Answer::No};
  dialogs.path_answers = {std::nullopt};
  window->run_command(ResultCommand::Excel);
  window->run_command(ResultCommand::Excel);
  process_ui_tasks();
  ASSERT_EQ(dialogs.calls.size(), 3u);
  EXPECT_EQ(dialogs.calls[0].kind, "yes_no_cancel");
  EXPECT_EQ(dialogs.calls[2].kind, "save_file");
  EXPECT_EQ(dialogs.calls[2].text, "Excel Files (*.xlsx)");
  EXPECT_EQ(dialogs.calls[2].extra, ".xlsx");
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ExcelCommandTest, OneSelectedRowIsExportedThenTheWorkbookOpens) {
  SearchResultWindow* window = open_ready(numbered_hits(3));
  finish_fill(window);
  select(window, {1});
  // Yes here gives a run with thumbnails on, as the start line checked below shows.
  dialogs.yes_no_cancel_answers = {Dialogs::Answer::Yes};
  dialogs.path_answers = {QString::fromStdString(target("one.xlsx"))};
  window->command_button(ResultCommand::Excel)->click();
  ASSERT_TRUE(wait_for_box("完了"));
  EXPECT_EQ(dialogs.calls[0].title, "Excel出力の確認");
  EXPECT_EQ(dialogs.calls[0].text, excel_question_text(true, 1));
  EXPECT_TRUE(dialogs.calls[0].text.startsWith("選択された 1 件をExcelに出力します。"));
  EXPECT_EQ(dialogs.calls.back().text, "Excelファイルを出力しました。\n自動的にファイルを開きます。");
  EXPECT_EQ(lines.front(), "Excel作成開始... (サムネイル: ON) バックグラウンドで処理します");
  EXPECT_EQ(lines.back(), QStringLiteral("Excel保存完了: ") + QString::fromStdString(target("one.xlsx")));
  const auto calls = opener.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), QString::fromStdString(target("one.xlsx")));

  const auto book = read_workbook(target("one.xlsx"));
  ASSERT_EQ(book["rows"].size(), 1u);
  EXPECT_EQ(book["rows"][0]["values"][1], "f0001.jpg");
  EXPECT_EQ(book["rows"][0]["values"][0], "[.jpg]");  // the file does not exist: no thumbnail
  // With thumbnails on, the row takes the picture height even though no picture was made.
  EXPECT_EQ(book["rows"][0]["height"], 75);
}

TEST_F(ExcelCommandTest, SortingWhileItRunsChangesNothingInTheWorkbook) {
  SearchResultWindow* window = open_ready(numbered_hits(60));
  finish_fill(window);
  // No gives a run with thumbnails off, hence the default row height checked at the end.
  dialogs.yes_no_cancel_answers = {Dialogs::Answer::No};
  dialogs.path_answers = {QString::fromStdString(target("all.xlsx"))};
  window->run_command(ResultCommand::Excel);
  // Sorting twice after the command starts must not reorder the export: the workbook still runs
  // f0000 to f0059.
  window->sort_column(ResultColumn::Name);
  window->sort_column(ResultColumn::Name);  // descending
  ASSERT_TRUE(wait_for_box("完了"));
  EXPECT_TRUE(dialogs.calls[0].text.startsWith("全 60 件をExcelに出力します。"));
  EXPECT_EQ(lines.front(), "Excel作成開始... (サムネイル: OFF) バックグラウンドで処理します");
  const auto book = read_workbook(target("all.xlsx"));
  ASSERT_EQ(book["rows"].size(), 60u);
  EXPECT_EQ(book["rows"][0]["values"][1], "f0000.jpg");
  EXPECT_EQ(book["rows"][59]["values"][1], "f0059.jpg");
  EXPECT_EQ(book["rows"][0]["values"][0], "[.jpg]");
  EXPECT_EQ(book["rows"][0]["height"], nullptr);
}

TEST_F(ExcelCommandTest, AFailureShowsTheErrorBoxAlsoAfterTheWindowClosed) {
  QWidget master;
  // The window is built directly under a master widget rather than through open_ready, so it can
  // be closed while the export runs.
  auto* window = new SearchResultWindow(&master, numbered_hits(2).files, numbered_hits(2).infos,
                                        std::nullopt, std::nullopt);
  windows_.push_back(window);
  // Waits for the title to show the hit count before the command is run.
  ASSERT_TRUE(pump_until([window] { return window->windowTitle().contains(" hits)"); }, false));
  dialogs.yes_no_cancel_answers = {Dialogs::Answer::No};
  dialogs.path_answers = {QString::fromStdString(target("missing/folder/out.xlsx"))};
  window->run_command(ResultCommand::Excel);
  // Closing the window right after the start still lets the failed export show its error box.
  window->on_close();
  ASSERT_TRUE(wait_for_box("Excelエラー"));
  EXPECT_TRUE(dialogs.calls.back().text.startsWith("出力中にエラーが発生しました:\n"));
  // A failed export prints no completion line after the start line.
  EXPECT_EQ(lines.size(), 1u);  // the start line only
}

// Two exports started one after the other run side by side, each into its own workbook with its
// own rows, and each ends with its own box.
TEST_F(ExcelCommandTest, TwoExportsAtOnceEachWriteTheirOwnWorkbook) {
  SearchResultWindow* window = open_ready(numbered_hits(120));
  finish_fill(window);
  // The first run, with no selection, takes all 120 rows with thumbnails; the second, after
  // selecting rows 3 and 4, takes those two without thumbnails, so it has no pictures.
  dialogs.yes_no_cancel_answers = {Dialogs::Answer::Yes, Dialogs::Answer::No};
  dialogs.path_answers = {QString::fromStdString(target("first.xlsx")),
                          QString::fromStdString(target("second.xlsx"))};
  window->run_command(ResultCommand::Excel);
  select(window, {3, 4});
  window->run_command(ResultCommand::Excel);
  // Both exports must reach their own completion box; a single box is not enough.
  ASSERT_TRUE(pump_until([&] {
    int done = 0;
    for (const auto& call : dialogs.calls) done += call.title == "完了" ? 1 : 0;
    return done == 2;
  }));
  const auto first = read_workbook(target("first.xlsx"));
  const auto second = read_workbook(target("second.xlsx"));
  EXPECT_EQ(first["rows"].size(), 120u);
  ASSERT_EQ(second["rows"].size(), 2u);
  EXPECT_EQ(second["rows"][0]["values"][1], "f0003.jpg");
  EXPECT_EQ(second["pictures"].size(), 0u);
  // Each finished workbook is handed to the opener, so two opener calls are expected.
  opener.wait_for_calls(2);
}

}  // namespace
}  // namespace tandrel
