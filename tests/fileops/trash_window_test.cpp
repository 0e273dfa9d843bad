// Trash and path copy on a real window: what leaves the window's lists, what stays, the boxes,
// the status bar and the clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <set>

#include "core/capabilities.h"
#include "fileops/trash_command.h"
#include "results/result_status.h"
#include "window_fixture.h"

namespace tandrel {
namespace {

using testing::exists;
using testing::FileWindowTest;

class TrashWindowTest : public FileWindowTest {
 protected:
  // Runs the base SetUp first, then replaces the trash with a rename into the scratch folder
  // "trash", so each test can choose, by file name, which files the trash accepts.
  void SetUp() override {
    FileWindowTest::SetUp();
    trash_folder_ = scratch_.folder("trash");
    // A trash that takes a file by renaming it into its folder, and refuses the names in
    // `refused_` with a reason.
    set_trash_function([this](const std::string& path, QString* reason, TrashedItem* where) {
      // rfind gives npos for a path with no slash, and npos + 1 wraps to 0, so such a path is used
      // whole as the name.
      const std::string name = path.substr(path.rfind('/') + 1);
      // A refused name never reaches rename, so that file stays where it was. A failed rename
      // returns the same reason as a refusal.
      if (refused_.count(name) != 0 || ::rename(path.c_str(), (trash_folder_ + "/" + name).c_str()) != 0) {
        *reason = QStringLiteral("ゴミ箱が受け付けません");
        return false;
      }
      where->file = trash_folder_ + "/" + name;
      return true;
    });
  }
  void TearDown() override {
    // Removes the fixture's trash function and restores trash_available, which one test turns off,
    // before the base TearDown runs.
    set_trash_function({});
    capabilities().trash_available = true;
    FileWindowTest::TearDown();
  }

  // Queues one answer for the confirmation question before the command runs. Passing false lets a
  // test decline it.
  void trash(SearchResultWindow* window, bool answer = true) {
    dialogs_.yes_no_answers = {answer};
    window->run_command(ResultCommand::Trash);
  }

  std::string trash_folder_;
  // Bare file names, not paths, matched against the part of the path after its last slash.
  std::set<std::string> refused_;
};

TEST_F(TrashWindowTest, TheFilesTheTrashTakesLeaveTheWindowAndTheOthersStay) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  const std::vector<std::string> files = window->matched_files();
  const std::vector<std::string> infos = window->info_files();
  const QString title = window->windowTitle();
  window->push_history();
  refused_ = {"b.jpg"};
  select_rows(window, {0, 1, 2});
  trash(window);

  ASSERT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_EQ(dialogs_.calls[0].kind, "yes_no_warning");
  EXPECT_EQ(dialogs_.calls[0].title, "確認");
  EXPECT_EQ(dialogs_.calls[0].text, "選択された 3 件をゴミ箱へ移動しますか？");
  EXPECT_EQ(last_call().title, "完了");
  EXPECT_EQ(last_call().text, "処理が完了しました。\n成功: 2件, 失敗: 1件");
  EXPECT_EQ(terminal_.take(),
            QStringList({"--- ゴミ箱へ移動開始 (3件) ---", "ゴミ箱へ移動: a.jpg",
                         "移動失敗 (b.jpg): ゴミ箱が受け付けません", "ゴミ箱へ移動: c.jpg",
                         "--- ゴミ箱へ移動終了 (成功:2, 失敗:1) ---"}));
  // Of four files, rows 0 to 2 are selected and b is refused, so files[1] and files[3] remain in
  // their first order. The matched list, the info list and the table all keep the same two.
  EXPECT_EQ(window->matched_files(), (std::vector<std::string>{files[1], files[3]}));
  EXPECT_EQ(window->info_files(), (std::vector<std::string>{infos[1], infos[3]}));
  EXPECT_EQ(table_paths(window), (std::vector<std::string>{files[1], files[3]}));
  ASSERT_EQ(window->tree_data().size(), 2u);
  EXPECT_EQ(window->tree_data()[0].size(), "1.00 MB");  // its own record, not a neighbour's
  EXPECT_EQ(window->tree_data()[1].size(), "3.00 MB");
  // The refused row stays selected and marked.
  EXPECT_EQ(window->selected_rows(), std::vector<std::size_t>{0});
  EXPECT_EQ(column_texts(window, ResultColumn::Check), (std::vector<QString>{UC_CHECKED, UC_UNCHECKED}));
  // At least one file was trashed, so the history pushed before the command is gone. The next test
  // shows it kept when every file fails.
  EXPECT_TRUE(window->history_stack().empty());
  EXPECT_EQ(window->last_status_base(), status_base_text(std::nullopt, std::nullopt, 2));
  // The new count, and the refused row still counted as ticked.
  EXPECT_EQ(window->status_label()->text(),
            window->last_status_base() + "   |   ★ 選択中: 1件 (合計 1.00 MB)");
  EXPECT_EQ(window->windowTitle(), title);
  EXPECT_TRUE(exists(trash_folder_ + "/a.jpg"));
  // The refused file is checked at its original path.
  EXPECT_TRUE(exists(files[1]));
}

TEST_F(TrashWindowTest, WhenEveryFileFailsNothingChanges) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg"});
  const std::vector<std::string> files = window->matched_files();
  window->push_history();
  // Sets an active undo look so the test can check below that a batch with no successes leaves the
  // undo button enabled.
  window->set_undo_look(SearchResultWindow::UndoLook::Active);
  refused_ = {"a.jpg", "b.jpg"};
  window->toggle_all(true);
  trash(window);
  EXPECT_EQ(last_call().text, "処理が完了しました。\n成功: 0件, 失敗: 2件");
  EXPECT_EQ(window->matched_files(), files);
  EXPECT_EQ(table_paths(window), files);
  EXPECT_EQ(window->history_stack().size(), 1u);
  EXPECT_TRUE(window->undo_button()->isEnabled());
}

TEST_F(TrashWindowTest, TrashingEveryHitLeavesAnEmptyTableAndZeroHits) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg"});
  window->toggle_all(true);
  trash(window);
  EXPECT_TRUE(window->matched_files().empty());
  EXPECT_TRUE(window->info_files().empty());
  EXPECT_EQ(window->table_model()->rowCount(), 0);
  // The table is empty, so the status label's hit count is the only place the zero shows.
  EXPECT_TRUE(window->status_label()->text().contains("ヒット:0件"));
}

TEST_F(TrashWindowTest, AHitDeletedSinceTheSearchFailsInTheDesktopTrash) {
  // An empty trash function takes away the fixture's rename. The hit, unlinked below, then goes to
  // whatever trash the window uses without it.
  set_trash_function({});
  SearchResultWindow* window = open_files({"a.jpg"});
  ::unlink(window->matched_files()[0].c_str());
  select_rows(window, {0});
  trash(window);
  EXPECT_EQ(last_call().text, "処理が完了しました。\n成功: 0件, 失敗: 1件");
  const QStringList lines = terminal_.take();
  // The start line, one failure line and the end line. The reason after the colon comes from that
  // trash, so only its prefix is checked.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("移動失敗 (a.jpg): "));
  EXPECT_EQ(window->matched_files().size(), 1u);
}

TEST_F(TrashWindowTest, AListReplacedWhileTheQuestionIsOpenStaysParallel) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg", "c.jpg"});
  const std::vector<std::string> files = window->matched_files();
  const std::vector<std::string> infos = window->info_files();
  select_rows(window, {0, 1});
  // A content refinement that finishes while the question is open keeps a and c.
  dialogs_.while_asking = [&] {
    window->set_lists({files[0], files[2]}, {infos[0], infos[2]});
    window->install_tree_data(prepare_tree_data(window->matched_files(), window->info_files()));
  };
  trash(window);
  EXPECT_EQ(last_call().text, "処理が完了しました。\n成功: 2件, 失敗: 0件");
  // Both a and b are reported trashed. Taking them out of the replaced list {a, c} leaves only c,
  // and the info list and the table stay parallel to it.
  EXPECT_EQ(window->matched_files(), std::vector<std::string>{files[2]});
  EXPECT_EQ(window->info_files(), std::vector<std::string>{infos[2]});
  EXPECT_EQ(table_paths(window), std::vector<std::string>{files[2]});
}

TEST_F(TrashWindowTest, GuardsAskNothingAndChangeNothing) {
  SearchResultWindow* window = open_files({"a.jpg"});
  // With nothing selected, only the information message appears and no question is asked.
  select_rows(window, {});
  trash(window);
  EXPECT_EQ(last_call().kind, "information");
  EXPECT_EQ(last_call().title, "情報");
  EXPECT_EQ(last_call().text, "対象ファイルが選択されていません。");

  select_rows(window, {0});
  dialogs_.calls.clear();
  trash(window, false);
  // Declining shows only the question, with no completion message after it.
  EXPECT_EQ(dialogs_.calls.size(), 1u);

  capabilities().trash_available = false;
  // Calls run_command directly because no answer is needed: with the trash unavailable, an error
  // appears before any question.
  window->run_command(ResultCommand::Trash);
  EXPECT_EQ(last_call().kind, "error");
  EXPECT_EQ(last_call().title, "エラー");
  EXPECT_TRUE(last_call().text.contains("ゴミ箱"));
  EXPECT_TRUE(terminal_.take().isEmpty());
  EXPECT_TRUE(exists(window->matched_files()[0]));
  dialogs_.yes_no_answers.clear();
}

TEST_F(TrashWindowTest, PathsGoToTheClipboardInTableOrder) {
  // "b c.jpg" has a space, and the clipboard is compared with shown() of the path.
  SearchResultWindow* window = open_files({"a.jpg", "b c.jpg", "d.jpg"});
  const std::vector<std::string> files = window->matched_files();
  select_rows(window, {});
  window->run_command(ResultCommand::CopyPaths);
  EXPECT_EQ(last_call().title, "情報");
  EXPECT_EQ(last_call().text, "ファイルが選択されていません。");

  select_rows(window, {1});
  window->run_command(ResultCommand::CopyPaths);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shown(files[1]));
  EXPECT_EQ(last_call().title, "完了");
  EXPECT_EQ(last_call().text, "1件のパスをクリップボードにコピーしました。");

  select_rows(window, {2, 0});  // bottom up
  window->run_command(ResultCommand::CopyPaths);
  // Rows picked bottom up still come out in table order, one path per line with no trailing
  // newline.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shown(files[0]) + "\n" + shown(files[2]));
  EXPECT_EQ(last_call().text, "2件のパスをクリップボードにコピーしました。");
}

TEST_F(TrashWindowTest, CopyAndMoveActOnTheSelectionOnly) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg"});
  for (const ResultCommand command : {ResultCommand::Copy, ResultCommand::Move}) {
    select_rows(window, {});
    dialogs_.calls.clear();
    window->run_command(command);
    // For both commands, an empty selection gives exactly one dialog, the message, and nothing
    // more.
    ASSERT_EQ(dialogs_.calls.size(), 1u);
    EXPECT_EQ(last_call().text, "対象ファイルが選択されていません。");
  }
  const std::string destination = scratch_.folder("dest");
  select_rows(window, {1});
  dialogs_.yes_no_answers = {true};
  // The destination is answered as its shown text.
  dialogs_.path_answers = {shown(destination)};
  window->run_command(ResultCommand::Move);
  EXPECT_TRUE(exists(destination + "/b.jpg"));
  // The unselected a.jpg is untouched by the move.
  EXPECT_TRUE(exists(window->matched_files()[0]));
  // The window is left as it was: the row goes on showing the old path.
  EXPECT_EQ(table_paths(window)[1], scratch_.path("b.jpg"));
}

}  // namespace
}  // namespace tandrel
