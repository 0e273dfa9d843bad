// The three renames on a real window: their questions and boxes, and how the window follows the
// new names (rows in place, the hit list position by position, records untouched, history).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "core/dialogs.h"
#include "fileops/fs_reason.h"
#include "fileops/path_text.h"
#include "fileops/rename_commands.h"
#include "fileops/sequential_rename_dialog.h"
#include "support/accessible_names.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QPalette>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/constants.h"
#include "ui/widget_style.h"

namespace tandrel {
namespace {

using testing::exists;
using testing::FaultHook;
using testing::FileWindowTest;

// Adds a hook that answers the numbered rename's settings dialog, and clears that hook after each
// test.
class RenameWindowTest : public FileWindowTest {
 protected:
  void TearDown() override {
    // The asker lambda in NumberedRenameSettingsThatCannotBeReadKeepTheDialogOpen holds that
    // test's locals by reference. NumberedRenameRunsTheModalDialogItself sets no asker and expects
    // the real modal dialog to open. Emptying the hook here keeps the first from outliving its
    // test and lets the second get the real dialog.
    set_sequential_rename_asker({});
    FileWindowTest::TearDown();
  }

  // A window with some history, so that a test can see it cleared.
  static void give_history(SearchResultWindow* window) {
    // Gives the window one history entry and an active undo look, so a test can see a rename clear
    // the history and disable the undo button.
    window->push_history();
    window->set_undo_look(SearchResultWindow::UndoLook::Active);
  }

  // The settings dialog answered as a user would: the three fields typed, then "実行".
  void answer_settings(const QString& base, const QString& start, const QString& digits) {
    // Builds the real settings dialog, fills its three fields and clicks run, so the rename
    // receives whatever settings the dialog itself read from the text. The base is a plain line
    // edit set with setText, while the two numbers go through the spin boxes' set_text.
    set_sequential_rename_asker([=](QWidget* parent, std::size_t count) {
      SequentialRenameDialog dialog(parent, count);
      dialog.show();
      dialog.base_entry()->setText(base);
      dialog.start_entry()->set_text(start);
      dialog.digits_entry()->set_text(digits);
      dialog.run_button()->click();
      return dialog.settings();
    });
  }
};

TEST_F(RenameWindowTest, SingleRenameGuards) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg"});
  // Two selected rows and no selected rows both get the same warning and no other dialog. Clearing
  // the recorded calls after each round lets the size check count only that round's dialogs.
  for (const std::vector<int>& rows : {std::vector<int>{0, 1}, std::vector<int>{}}) {
    select_rows(window, rows);
    window->run_command(ResultCommand::RenameSingle);
    ASSERT_EQ(dialogs_.calls.size(), 1u);
    EXPECT_EQ(last_call().kind, "warning");
    EXPECT_EQ(last_call().title, "注意");
    EXPECT_EQ(last_call().text, "個別リネームは1つのファイルのみ選択してください。");
    dialogs_.calls.clear();
  }

  select_rows(window, {0});
  // The prompt is prefilled with the current name, which shows up as the call's extra text.
  // Answering it unchanged brings no further dialog, since the call count stays at one.
  dialogs_.text_answers = {QStringLiteral("a.jpg")};
  window->run_command(ResultCommand::RenameSingle);
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(last_call().kind, "prompt_text");
  EXPECT_EQ(last_call().title, "名前の変更");
  EXPECT_EQ(last_call().text, "新しいファイル名を入力してください:\n(現在の名前: a.jpg)");
  EXPECT_EQ(last_call().extra, "a.jpg");
  // Cancelling the prompt adds only the prompt itself to the calls. Neither of these two runs
  // writes a terminal line.
  dialogs_.text_answers = {std::nullopt};
  window->run_command(ResultCommand::RenameSingle);
  EXPECT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_TRUE(terminal_.take().isEmpty());

  ::unlink(window->matched_files()[1].c_str());
  // The file of row 1 was deleted behind the window's back, so the rename ends in an error dialog
  // instead of renaming.
  select_rows(window, {1});
  window->run_command(ResultCommand::RenameSingle);
  EXPECT_EQ(last_call().kind, "error");
  EXPECT_EQ(last_call().title, "エラー");
  EXPECT_EQ(last_call().text, "ファイルが見つかりません。");
}

// matched_files keeps the renamed path at its old position 1, while the table moves the row to the
// end. The selection goes to the end too, where the row keeps its type, size and tick. Refilling
// or sorting puts the row back at position 1.
TEST_F(RenameWindowTest, SingleRenameMovesTheRowToTheEndUntilTheNextRefill) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg", "c.jpg"});
  const std::vector<std::string> before = window->matched_files();
  const std::vector<std::string> infos = window->info_files();
  give_history(window);
  select_rows(window, {1});
  dialogs_.text_answers = {QStringLiteral("renamed.png")};
  window->run_command(ResultCommand::RenameSingle);

  const std::string renamed = scratch_.path("renamed.png");
  EXPECT_TRUE(exists(renamed));
  EXPECT_FALSE(exists(before[1]));
  EXPECT_EQ(terminal_.take(), QStringList{"リネーム成功: b.jpg -> renamed.png"});
  EXPECT_EQ(window->matched_files(), (std::vector<std::string>{before[0], renamed, before[2]}));
  // The info records are not rewritten by a rename.
  EXPECT_EQ(window->info_files(), infos);
  EXPECT_EQ(table_paths(window), (std::vector<std::string>{before[0], before[2], renamed}));
  EXPECT_EQ(window->selected_rows(), std::vector<std::size_t>{2});
  const std::size_t last = 2;
  EXPECT_EQ(window->tree_data()[last].name(), "renamed.png");
  EXPECT_EQ(window->tree_data()[last].type(), ".jpg");  // the type stays with the row
  EXPECT_EQ(window->tree_data()[last].size(), "1.00 MB");
  EXPECT_TRUE(window->tree_data()[last].checked);
  EXPECT_EQ(column_texts(window, ResultColumn::Check)[2], UC_CHECKED);
  // A successful rename clears the history and greys out the undo button.
  EXPECT_TRUE(window->history_stack().empty());
  EXPECT_FALSE(window->undo_button()->isEnabled());

  window->populate_tree();
  finish_fill(window);
  EXPECT_EQ(table_paths(window), (std::vector<std::string>{before[0], renamed, before[2]}));
  window->sort_column(ResultColumn::Size);
  finish_fill(window);
  EXPECT_EQ(table_paths(window), (std::vector<std::string>{before[0], renamed, before[2]}));
}

// Each refused answer opens an error dialog and leaves the file, the list and the terminal as they
// were. An empty answer gets the same-name message, with nothing after the line break.
TEST_F(RenameWindowTest, SingleRenameRefusesNamesThatExistOrLeaveTheFolder) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg"});
  const std::vector<std::string> before = window->matched_files();
  struct Case {
    QString answer;
    QString title;
    QString text;
  };
  const Case cases[] = {
      {"b.jpg", "エラー", "同名のファイルが既に存在します:\nb.jpg"},
      {"", "エラー", "同名のファイルが既に存在します:\n"},
      {"sub/x.jpg", "エラー", "ファイル名に「/」は使えません。\nsub/x.jpg"},
      {"..", "エラー", "「.」と「..」はファイル名に使えません。\n.."},
      {".", "エラー", "「.」と「..」はファイル名に使えません。\n."},
      {QStringLiteral("nul") + QChar(0) + "x", "エラー",
       QStringLiteral("ファイル名にNUL文字は使えません。\nnul") + QChar(0) + "x"},
  };
  // Creating "sub" makes "sub/x.jpg" a place the file could really reach, so the check after the
  // loop shows the slash was refused rather than the move failing.
  scratch_.folder("sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    dialogs_.calls.clear();
    select_rows(window, {0});
    dialogs_.text_answers = {c.answer};
    window->run_command(ResultCommand::RenameSingle);
    EXPECT_EQ(last_call().kind, "error");
    EXPECT_EQ(last_call().title, c.title);
    EXPECT_EQ(last_call().text, c.text);
    EXPECT_TRUE(exists(before[0]));
    EXPECT_EQ(window->matched_files(), before);
  }
  EXPECT_FALSE(exists(scratch_.path("sub/x.jpg")));
  EXPECT_TRUE(terminal_.take().isEmpty());

  // A name that appears between the check and the rename is not replaced either.
  FaultHook hook([this](FsStep step, const std::string& at) {
    if (step == FsStep::Act) scratch_.file(at.substr(at.rfind('/') + 1), "theirs");
    return 0;
  });
  select_rows(window, {0});
  dialogs_.text_answers = {QStringLiteral("late.jpg")};
  window->run_command(ResultCommand::RenameSingle);
  EXPECT_EQ(last_call().title, "リネーム失敗");
  EXPECT_EQ(last_call().text, "エラーが発生しました:\n" + fs_reason(EEXIST));
  EXPECT_EQ(testing::read_all(scratch_.path("late.jpg")), "theirs");
  EXPECT_TRUE(exists(before[0]));
}

TEST_F(RenameWindowTest, SingleRenameKeepsANameThatIsNotUtf8WhenTheEntryIsLeftAlone) {
  // Answering with the name's shown text counts as leaving it alone. Only the prompt is recorded
  // and the undecodable file keeps its bytes.
  SearchResultWindow* window = open_files({"photo-\xff.jpg"});
  select_rows(window, {0});
  dialogs_.text_answers = {shown("photo-\xff.jpg")};
  window->run_command(ResultCommand::RenameSingle);
  EXPECT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_TRUE(exists(scratch_.path("photo-\xff.jpg")));

  select_rows(window, {0});
  // A real new name renames the file, and the terminal line shows the old name in its shown form.
  dialogs_.text_answers = {QStringLiteral("photo.jpg")};
  window->run_command(ResultCommand::RenameSingle);
  EXPECT_TRUE(exists(scratch_.path("photo.jpg")));
  EXPECT_EQ(terminal_.take(), QStringList{"リネーム成功: " + shown("photo-\xff.jpg") + " -> photo.jpg"});
}

// The user edits the text the entry shows; every byte of the name outside the edit stays.
TEST_F(RenameWindowTest, SingleRenameOfANameThatIsNotUtf8ChangesOnlyTheEditedPart) {
  // typed_from and typed_to describe an edit made in the entry's own text, which is the only form
  // of the name the user ever sees.
  struct Case {
    std::string old_name;
    QString typed_from, typed_to;  // the edit, made in the entry's own text
    std::string new_name;
  };
  // Each edit touches only a part that shows as readable text, and new_name is the old bytes with
  // just that part changed.
  const Case cases[] = {
      {"caf\xE9.txt", ".txt", ".md", "caf\xE9.md"},
      {"\xff\xfe\xe5\x90\x8d.txt", "\u540d", "\u65b0", "\xff\xfe\xe6\x96\xb0.txt"},
      {"cut\xE3\x81.txt", "cut", "kept", "kept\xE3\x81.txt"},
      {"\xC0\xAF-overlong.jpg", "-overlong", "", "\xC0\xAF.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.new_name);
    SearchResultWindow* window = open_files({c.old_name});
    select_rows(window, {0});
    // This first run is cancelled only to read what the prompt offers in its entry.
    dialogs_.text_answers = {std::nullopt};
    window->run_command(ResultCommand::RenameSingle);
    QString entry = last_call().extra;
    ASSERT_TRUE(entry.contains(c.typed_from));
    entry.replace(c.typed_from, c.typed_to);
    dialogs_.text_answers = {entry};
    window->run_command(ResultCommand::RenameSingle);
    EXPECT_TRUE(exists(scratch_.path(c.new_name)));
    EXPECT_FALSE(exists(scratch_.path(c.old_name)));
    // The row's path is updated in place at row 0.
    EXPECT_EQ(window->tree_data()[0].path, scratch_.path(c.new_name));
    ::unlink(scratch_.path(c.new_name).c_str());
  }
}

// The prompt starts with the name selected without its extension, so typing keeps the extension.
TEST_F(RenameWindowTest, SingleRenameSelectsTheNameWithoutItsExtension) {
  struct Case {
    std::string name;
    QString selected;
  };
  // selected counts characters from the start of the entry. Comparing the entry's left part of
  // that length checks both where the selection ends and that it starts at 0.
  const Case cases[] = {
      {"photo.JPG", "photo"},
      {"archive.tar.gz", "archive.tar"},  // only the last part is the extension
      {"notes", "notes"},
      {".bashrc", ".bashrc"},  // a leading dot starts a hidden name, not an extension
      {".config.bak", ".config"},
      {"name.", "name"},
      {"写真 2024.png", "写真 2024"},
      {"caf\xE9.d\xE9.txt", editable_name_text("caf\xE9.d\xE9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchResultWindow* window = open_files({c.name});
    select_rows(window, {0});
    dialogs_.text_answers = {std::nullopt};
    window->run_command(ResultCommand::RenameSingle);
    ASSERT_EQ(last_call().kind, "prompt_text");
    EXPECT_EQ(last_call().extra.left(last_call().selected), c.selected);
    ::unlink(scratch_.path(c.name).c_str());
  }
}

// The real prompt: what the user types replaces the selected name and keeps the extension.
TEST_F(RenameWindowTest, TypingInTheRenamePromptKeepsTheExtension) {
  SearchResultWindow* window = open_files({"holiday.jpeg"});
  select_rows(window, {0});
  // The real prompt is used here, so run_command blocks inside a modal loop. The poll timer keeps
  // firing inside that loop until the prompt is the active modal widget.
  set_dialogs(nullptr);
  QString selected_at_start;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    poll.stop();
    // Once the dialog's loop has run what was queued when it opened, as a first key would.
    QTimer::singleShot(0, modal, [&selected_at_start, modal] {
      auto* entry = modal->findChild<QLineEdit*>();
      // Closing the dialog if no entry is found keeps the test from hanging in the modal loop.
      if (!entry) {
        modal->close();
        return;
      }
      selected_at_start = entry->selectedText();
      // One key press carrying "summer" replaces the selected stem as a single typed entry, and
      // Return then accepts the prompt.
      QKeyEvent typed(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("summer"));
      QApplication::sendEvent(entry, &typed);
      QKeyEvent accept(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      QApplication::sendEvent(entry, &accept);
    });
  });
  poll.start();
  window->run_command(ResultCommand::RenameSingle);
  // The recording fake dialogs are put back for the rest of the fixture.
  set_dialogs(&dialogs_);
  EXPECT_EQ(selected_at_start, "holiday");
  EXPECT_TRUE(exists(scratch_.path("summer.jpeg")));
  EXPECT_FALSE(exists(scratch_.path("holiday.jpeg")));
}

// Undoing a rename gives the row back its name and keeps it ticked, and the status line goes on
// counting it.
TEST_F(RenameWindowTest, UndoingARenameKeepsTheTickedRowsInTheStatusLine) {
  SearchResultWindow* window = open_files({"a.jpg", "b.jpg", "c.jpg"});
  select_rows(window, {1});
  dialogs_.text_answers = {QStringLiteral("renamed.jpg")};
  window->run_command(ResultCommand::RenameSingle);
  ASSERT_TRUE(exists(scratch_.path("renamed.jpg")));
  // The status line counts the one ticked row and its 1.00 MB after the rename.
  const QString ticked = QStringLiteral("   |   ★ 選択中: 1件 (合計 1.00 MB)");
  ASSERT_EQ(window->status_label()->text(), window->last_status_base() + ticked);

  dialogs_.yes_no_answers = {true};
  // Answering yes to the undo question brings the file back to b.jpg. The tick follows the path
  // back, and the status line still counts the row.
  window->command_action(ResultCommand::UndoFileOperation)->trigger();
  ASSERT_TRUE(exists(scratch_.path("b.jpg")));
  EXPECT_EQ(window->selected_paths(), std::vector<std::string>{scratch_.path("b.jpg")});
  EXPECT_EQ(window->status_label()->text(), window->last_status_base() + ticked);
}

// A moved file's row stays with its old path; a rename that gives another row that path makes
// the stale row leave the window, so that no list holds a path twice.
TEST_F(RenameWindowTest, ARenameOntoTheOldPathOfAMovedFileDropsTheStaleRow) {
  // Each case renames a.txt to b.txt in its own way, one through a single rename and one through a
  // replace rename.
  struct Case {
    const char* what;
    std::function<void(SearchResultWindow*)> rename_a_to_b;
  };
  const Case cases[] = {
      {"single rename",
       [this](SearchResultWindow* window) {
         select_rows(window, {0});
         dialogs_.text_answers = {QStringLiteral("b.txt")};
         window->run_command(ResultCommand::RenameSingle);
       }},
      {"replace rename",
       [this](SearchResultWindow* window) {
         select_rows(window, {0});
         dialogs_.text_answers = {QStringLiteral("a"), QStringLiteral("b")};
         dialogs_.yes_no_answers = {true};
         window->run_command(ResultCommand::RenameBatch);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, named from the first letter of its description, so the two
    // cases do not share files.
    const std::string folder = std::string("case-") + (c.what[0] == 's' ? "single" : "replace");
    SearchResultWindow* window = open_files({"a.txt", "b.txt", "c.txt"}, folder);
    const std::string a = scratch_.path(in(folder, "a.txt"));
    const std::string b = scratch_.path(in(folder, "b.txt"));
    const std::string c_path = scratch_.path(in(folder, "c.txt"));
    const std::string elsewhere = scratch_.folder(folder + "-elsewhere");
    select_rows(window, {1});
    dialogs_.yes_no_answers = {true};
    // Moving b elsewhere leaves its row at the old path b, which is why matched_files is
    // unchanged.
    dialogs_.path_answers = {shown(elsewhere)};
    window->run_command(ResultCommand::Move);
    ASSERT_EQ(window->matched_files(), (std::vector<std::string>{a, b, c_path}));

    c.rename_a_to_b(window);
    ASSERT_TRUE(exists(b));
    // After the rename, the row for a now holds path b, and the stale row that held b has left the
    // window.
    EXPECT_EQ(window->matched_files(), (std::vector<std::string>{b, c_path}));
    ASSERT_EQ(window->info_files().size(), 2u);
    // The last comma-separated field of the first remaining record is still a's old path, so the
    // renamed row keeps its own record and not the stale row's.
    EXPECT_EQ(window->info_files()[0].substr(window->info_files()[0].rfind(',') + 1), a)
        << "the renamed file keeps its own record";
    std::vector<std::string> rows;
    for (const ResultRow& row : window->tree_data()) rows.push_back(row.path);
    // Both lists are compared sorted, since a single rename shows its row last while a replace
    // rename refills the table in list order.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{b, c_path}));
    finish_fill(window);
    std::vector<std::string> table = table_paths(window);
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, rows);
  }
}

// after lists the file names in the positions they had before. vanished names a file deleted after
// the window opened, whose rename must fail.
TEST_F(RenameWindowTest, ReplaceRenameCases) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<int> selected;
    QString search, replacement;
    std::vector<std::string> after;  // the files' names afterwards, in the same positions
    int success, failures;
    std::string vanished = {};  // a file deleted after the search
  };
  const Case cases[] = {
      {"every occurrence", {"old_old.txt", "keep.txt"}, {0, 1}, "old", "new",
       {"new_new.txt", "keep.txt"}, 1, 0},
      {"deleted text", {"IMG_IMG.jpg"}, {0}, "IMG", "", {"_.jpg"}, 1, 0},
      {"empty search", {"ab.c"}, {0}, "", "x", {"xaxbx.xcx"}, 1, 0},
      {"both empty", {"ab.c", "d"}, {0, 1}, "", "", {"ab.c", "d"}, 0, 0},
      {"only selected rows", {"a1", "a2"}, {1}, "a", "b", {"a1", "b2"}, 1, 0},
      {"a name that exists", {"a.txt", "b.txt"}, {0}, "a", "b", {"a.txt", "b.txt"}, 0, 1},
      {"a name with a slash", {"a.txt"}, {0}, "a", "x/y", {"a.txt"}, 0, 1},
      {"a dot name", {"a"}, {0}, "a", ".", {"a"}, 0, 1},
      {"awkward replacement", {"a.txt"}, {0}, "a", "-it's \"x\"\n", {"-it's \"x\"\n.txt"}, 1, 0},
      {"a file deleted since the search", {"a.txt", "b.txt"}, {0, 1}, "txt", "dat",
       {"a.txt", "b.dat"}, 1, 1, "a.txt"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(++number);
    SearchResultWindow* window = open_files(c.names, folder);
    if (!c.vanished.empty()) ::unlink(scratch_.path(in(folder, c.vanished)).c_str());
    const std::vector<std::string> infos = window->info_files();
    give_history(window);
    dialogs_.calls.clear();
    terminal_.take();
    select_rows(window, c.selected);
    dialogs_.text_answers = {c.search, c.replacement};
    dialogs_.yes_no_answers = {true};
    window->run_command(ResultCommand::RenameBatch);

    // Four dialogs appear in order: the search prompt, the replacement prompt, the yes/no
    // confirmation and the completion report.
    ASSERT_EQ(dialogs_.calls.size(), 4u);
    const QString count = QString::number(c.selected.size());
    EXPECT_EQ(dialogs_.calls[0].title, "一括置換リネーム");
    EXPECT_EQ(dialogs_.calls[0].text,
              "対象: " + count + "件\n\nファイル名に含まれる「検索する文字列」を入力してください:");
    EXPECT_EQ(dialogs_.calls[1].text,
              "「" + c.search + "」を置き換える「新しい文字列」を入力してください（空欄で削除）:");
    EXPECT_EQ(dialogs_.calls[2].text, "選択された " + count + " 件を置換します。よろしいですか？");
    // "both empty" reports no success and no failure, so a name left unchanged counts as neither.
    // A name that already exists, one with a slash, a dot name and a vanished file each count as
    // one failure.
    EXPECT_EQ(last_call().title, "完了");
    EXPECT_EQ(last_call().text, QString("処理が完了しました。\n成功: %1件, 失敗: %2件")
                                    .arg(c.success)
                                    .arg(c.failures));
    std::vector<std::string> expected_paths;
    for (const std::string& name : c.after) {
      expected_paths.push_back(scratch_.path(in(folder, name)));
      EXPECT_EQ(exists(expected_paths.back()), name != c.vanished) << name;
    }
    EXPECT_EQ(window->matched_files(), expected_paths);
    EXPECT_EQ(window->info_files(), infos);
    // Unlike a single rename, the table is refilled in list order.
    EXPECT_EQ(table_paths(window), expected_paths);  // refilled in tree_data order
    EXPECT_TRUE(window->selected_rows().empty());
    // The history is cleared only when at least one rename succeeded.
    EXPECT_EQ(window->history_stack().empty(), c.success > 0);
    const QStringList lines = terminal_.take();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "--- 一括置換リネーム開始 ---");
    // The terminal shows one header line plus one line per success; failures add no terminal line.
    EXPECT_EQ(lines.size(), 1 + c.success);
  }
}

// A row that a single rename shows last keeps its place in tree_data: a replace rename that
// follows takes it there, not at the end.
TEST_F(RenameWindowTest, ReplaceRenameTakesASingleRenamedRowAtItsOwnPlace) {
  // After the single rename, d1 shows last in the table but keeps position 0 in the list. The
  // replace rename then handles it first, as the order of the log lines shows.
  SearchResultWindow* window = open_files({"a1.jpg", "b1.jpg", "c1.jpg"});
  select_rows(window, {0});
  dialogs_.text_answers = {QStringLiteral("d1.jpg")};
  window->run_command(ResultCommand::RenameSingle);
  ASSERT_EQ(table_paths(window).back(), scratch_.path("d1.jpg"));
  terminal_.take();

  select_rows(window, {0, 1, 2});
  dialogs_.text_answers = {QStringLiteral("1"), QStringLiteral("9")};
  dialogs_.yes_no_answers = {true};
  window->run_command(ResultCommand::RenameBatch);
  const QStringList lines = terminal_.take();
  EXPECT_EQ(lines, (QStringList{"--- 一括置換リネーム開始 ---", "成功: d1.jpg -> d9.jpg",
                                "成功: b1.jpg -> b9.jpg", "成功: c1.jpg -> c9.jpg"}));
  EXPECT_TRUE(exists(scratch_.path("d9.jpg")));
}

TEST_F(RenameWindowTest, ReplaceRenameStopsAtEachQuestion) {
  SearchResultWindow* window = open_files({"a.txt"});
  // With no selection, the command ends with an information message before it asks anything.
  select_rows(window, {});
  window->run_command(ResultCommand::RenameBatch);
  EXPECT_EQ(last_call().kind, "information");
  EXPECT_EQ(last_call().text, "ファイルが選択されていません。");

  select_rows(window, {0});
  // stop 0 cancels the search prompt, and stop 1 cancels the replacement prompt. Stop 2 answers
  // both prompts but says no to the confirmation. Each run records exactly stop + 1 dialogs and
  // renames nothing.
  for (int stop = 0; stop < 3; ++stop) {
    dialogs_.calls.clear();
    dialogs_.text_answers = {QStringLiteral("a"), QStringLiteral("b")};
    if (stop < 2) dialogs_.text_answers[stop] = std::nullopt;
    dialogs_.yes_no_answers = {false};
    window->run_command(ResultCommand::RenameBatch);
    EXPECT_EQ(dialogs_.calls.size(), static_cast<std::size_t>(stop + 1));
    dialogs_.text_answers.clear();
    dialogs_.yes_no_answers.clear();
  }
  EXPECT_TRUE(exists(scratch_.path("a.txt")));
  EXPECT_TRUE(terminal_.take().isEmpty());
}

TEST_F(RenameWindowTest, NumberedRenameCases) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<int> selected;
    QString base, start, digits;
    std::vector<std::string> after;
    int success, failures;
    std::string vanished = {};
  };
  // A file already named its target, like file_002.jpg, counts as neither success nor failure. A
  // vanished file still uses up its number, so b becomes z2 and not z1. Numbers are handed out
  // only to the selected rows, in table order.
  const Case cases[] = {
      {"empty base", {"photo.jpg"}, {0}, "", "1", "3", {"001-photo.jpg"}, 1, 0},
      {"base and own extensions", {"a.jpg", "b.png", "c"}, {0, 1, 2}, "file_", "1", "3",
       {"file_001.jpg", "file_002.png", "file_003"}, 3, 0},
      {"a file already so named is passed over", {"a.jpg", "file_002.jpg", "c.jpg"}, {0, 1, 2},
       "file_", "1", "3", {"file_001.jpg", "file_002.jpg", "file_003.jpg"}, 2, 0},
      {"numbers grow past the digit count", {"a", "b", "c"}, {0, 1, 2}, "n", "998", "3",
       {"n998", "n999", "n1000"}, 3, 0},
      {"full-width start and blanks", {"a.txt"}, {0}, "x", QStringLiteral(" １０ "), "+2",
       {"x10.txt"}, 1, 0},
      {"negative start counts its sign", {"a.txt"}, {0}, "x", "-5", "3", {"x-05.txt"}, 1, 0},
      {"negative digit count pads nothing", {"a.txt"}, {0}, "x", "7", "-3", {"x7.txt"}, 1, 0},
      {"blanks in the base are kept", {"a.txt"}, {0}, " b ", "1", "1", {" b 1.txt"}, 1, 0},
      {"every target name exists", {"a.jpg", "b.jpg", "f1.jpg", "f2.jpg"}, {0, 1}, "f", "1", "1",
       {"a.jpg", "b.jpg", "f1.jpg", "f2.jpg"}, 0, 2},
      {"a slash in the base", {"a.jpg"}, {0}, "sub/", "1", "1", {"a.jpg"}, 0, 1},
      {"only selected rows, in table order", {"a", "b", "c"}, {0, 2}, "z", "1", "1",
       {"z1", "b", "z2"}, 2, 0},
      {"a file deleted since the search still takes its number", {"a", "b"}, {0, 1}, "z", "1", "1",
       {"a", "z2"}, 1, 1, "a"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(++number);
    scratch_.folder(folder);
    // Creating "sub" means the "sub/" base points at a real folder, so that case fails because of
    // the slash and not because of a missing folder.
    scratch_.folder(folder + "/sub");
    SearchResultWindow* window = open_files(c.names, folder);
    if (!c.vanished.empty()) ::unlink(scratch_.path(in(folder, c.vanished)).c_str());
    const std::vector<std::string> infos = window->info_files();
    give_history(window);
    dialogs_.calls.clear();
    terminal_.take();
    select_rows(window, c.selected);
    answer_settings(c.base, c.start, c.digits);
    dialogs_.yes_no_answers = {true};
    window->run_command(ResultCommand::RenameSequential);

    // The settings go through the asker, so only the confirmation and the completion report are
    // recorded here.
    ASSERT_EQ(dialogs_.calls.size(), 2u);
    EXPECT_EQ(dialogs_.calls[0].title, "確認");
    EXPECT_EQ(dialogs_.calls[0].text, "連番リネームを実行します。よろしいですか？");
    EXPECT_EQ(last_call().title, "完了");
    EXPECT_EQ(last_call().text, QString("成功: %1件, 失敗: %2件").arg(c.success).arg(c.failures));
    std::vector<std::string> expected_paths;
    for (const std::string& name : c.after) {
      expected_paths.push_back(scratch_.path(in(folder, name)));
      EXPECT_EQ(exists(expected_paths.back()), name != c.vanished) << name;
    }
    EXPECT_EQ(window->matched_files(), expected_paths);
    EXPECT_EQ(window->info_files(), infos);
    EXPECT_EQ(table_paths(window), expected_paths);
    EXPECT_TRUE(window->history_stack().empty());  // cleared whatever happened
    const QStringList lines = terminal_.take();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "--- 一括連番リネーム開始 ---");
    EXPECT_EQ(lines.size(), 1 + c.success);
  }
}

TEST_F(RenameWindowTest, NumberedRenameFollowsTheTableOrder) {
  SearchResultWindow* window = open_files({"a.txt", "b.txt", "c.txt"});
  window->sort_column(ResultColumn::Name);
  // The second click on the same column reverses the order. toggle_all then ticks every row.
  window->sort_column(ResultColumn::Name);  // descending: c, b, a
  finish_fill(window);
  window->toggle_all(true);
  answer_settings("n", "1", "1");
  dialogs_.yes_no_answers = {true};
  window->run_command(ResultCommand::RenameSequential);
  // Each file's content is its original name, so reading n1.txt shows which file got number 1.
  EXPECT_EQ(testing::read_all(scratch_.path("n1.txt")), "c.txt");
  EXPECT_EQ(testing::read_all(scratch_.path("n3.txt")), "a.txt");
  EXPECT_EQ(terminal_.take(), QStringList({"--- 一括連番リネーム開始 ---", "成功: c.txt -> n1.txt",
                                           "成功: b.txt -> n2.txt", "成功: a.txt -> n3.txt"}));
}

TEST_F(RenameWindowTest, NumberedRenameSettingsThatCannotBeReadKeepTheDialogOpen) {
  SearchResultWindow* window = open_files({"a.txt"});
  select_rows(window, {0});
  bool stayed_open = false;
  QString kept_start;
  // The asker types "abc" as the start, clicks run, records whether the dialog stayed open, then
  // cancels. Cancelling hands back no settings.
  set_sequential_rename_asker([&](QWidget* parent, std::size_t count) {
    SequentialRenameDialog dialog(parent, count);
    dialog.show();
    dialog.start_entry()->set_text(QStringLiteral("abc"));
    dialog.run_button()->click();
    // Both conditions must hold: the dialog is still visible, and it has produced no settings yet.
    stayed_open = dialog.isVisible() && !dialog.settings();
    kept_start = dialog.start_entry()->text();
    dialog.cancel_button()->click();
    return dialog.settings();
  });
  window->run_command(ResultCommand::RenameSequential);
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(kept_start, "abc");
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(last_call().kind, "error");
  EXPECT_EQ(last_call().title, "エラー");
  EXPECT_EQ(last_call().text, "数値を入力してください。");
  EXPECT_TRUE(exists(scratch_.path("a.txt")));
  EXPECT_TRUE(terminal_.take().isEmpty());

  // No to the confirmation, and an empty selection.
  answer_settings("x", "1", "1");
  // A no to the confirmation leaves a.txt as it was. The empty selection that follows gets the
  // same message as the replace rename.
  dialogs_.yes_no_answers = {false};
  window->run_command(ResultCommand::RenameSequential);
  EXPECT_TRUE(exists(scratch_.path("a.txt")));
  select_rows(window, {});
  window->run_command(ResultCommand::RenameSequential);
  EXPECT_EQ(last_call().text, "ファイルが選択されていません。");
}

TEST_F(RenameWindowTest, NumberedRenameDialogAsLaidOut) {
  SearchResultWindow* window = open_files({"a.txt"});
  SequentialRenameDialog dialog(window, 12);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "一括連番リネーム設定");
  // The dialog is modal at 400 by 270. Its fields start at "file_", 1 and 3, and the target count
  // of 12 shows in its label.
  EXPECT_EQ(dialog.size(), QSize(400, 270));
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(dialog.base_entry()->text(), "file_");
  EXPECT_EQ(dialog.start_entry()->text(), "1");
  EXPECT_EQ(dialog.digits_entry()->text(), "3");
  EXPECT_EQ(dialog.run_button()->text(), "実行");
  EXPECT_EQ(dialog.cancel_button()->text(), "キャンセル");
  EXPECT_TRUE(dialog.run_button()->styleSheet().contains(CLR_ACCENT));
  EXPECT_TRUE(dialog.cancel_button()->styleSheet().contains("#444"));
  QStringList labels;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("対象: 12件 (現在の並び順で処理)"));
  EXPECT_TRUE(labels.contains("ベースファイル名:"));
  EXPECT_TRUE(labels.contains("※空欄にすると、元の名前の先頭に「連番-」が追加されます"));
  EXPECT_TRUE(labels.contains("開始番号:"));
  EXPECT_TRUE(labels.contains("ゼロ埋め桁数:"));
  // Each field is named by the label beside it.
  EXPECT_EQ(testing::unnamed_controls(&dialog).join(QStringLiteral(", ")).toStdString(), "");
  // Every element lies inside the window.
  for (const QWidget* child : dialog.findChildren<QWidget*>()) {
    // Hidden children take no space on screen, so they are skipped.
    if (!child->isVisible()) continue;
    // The child's rectangle is mapped into the dialog's own coordinates before the containment
    // check.
    const QRect inside(child->mapTo(&dialog, QPoint(0, 0)), child->size());
    EXPECT_TRUE(dialog.rect().contains(inside)) << child->metaObject()->className();
  }

  // The arrows stay in their range; typing does not.
  dialog.digits_entry()->set_text(QStringLiteral("10"));
  // Arrow steps stop at 10 for the digit count and at 1 at the bottom. A typed 12 is still
  // accepted by run, as the settings read afterwards show.
  dialog.digits_entry()->stepBy(1);
  EXPECT_EQ(dialog.digits_entry()->text(), "10");
  dialog.digits_entry()->set_text(QStringLiteral("1"));
  dialog.digits_entry()->stepBy(-1);
  EXPECT_EQ(dialog.digits_entry()->text(), "1");
  // Stepping the start up by 5 from its initial 1 gives 6.
  dialog.start_entry()->stepBy(5);
  EXPECT_EQ(dialog.start_entry()->text(), "6");
  dialog.start_entry()->set_text(QStringLiteral("123456"));
  dialog.digits_entry()->set_text(QStringLiteral("12"));
  dialog.run_button()->click();
  ASSERT_TRUE(dialog.settings());
  EXPECT_EQ(dialog.settings()->start_number, 123456);
  EXPECT_EQ(dialog.settings()->digit_count, 12);
  EXPECT_EQ(dialog.settings()->base_name, "file_");
}

// In the dark look each spin box shows an up and a down arrow in a light colour at its right.
TEST_F(RenameWindowTest, NumberedRenameSpinBoxesShowTheirArrowsInTheDarkLook) {
  // The application palette and style sheet are saved here and restored at the end, so the dark
  // look does not leak into later tests.
  const QPalette palette = QApplication::palette();
  const QString sheet = qApp->styleSheet();
  apply_dark_theme(*qApp);
  SearchResultWindow* window = open_files({"a.txt"});
  SequentialRenameDialog dialog(window, 1);
  dialog.show();
  QApplication::processEvents();
  for (TypedSpinBox* spin : {dialog.start_entry(), dialog.digits_entry()}) {
    const QImage image = spin->grab().toImage();
    // The light pixels of the arrow column, above and below the middle.
    int light_above = 0;
    int light_below = 0;
    // Only the 18-pixel column at the right edge is scanned. Pixels lighter than 150 are counted
    // separately for the upper and lower half of the box.
    for (int y = 0; y < image.height(); ++y)
      for (int x = image.width() - 18; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)).lightness() > 150)
          ++(y < image.height() / 2 ? light_above : light_below);
    EXPECT_GE(light_above, 6) << "up arrow";
    EXPECT_GE(light_below, 6) << "down arrow";
  }
  qApp->setStyleSheet(sheet);
  QApplication::setPalette(palette);
}

TEST_F(RenameWindowTest, NumberedRenameRunsTheModalDialogItself) {
  SearchResultWindow* window = open_files({"a.txt"});
  select_rows(window, {0});
  // Closing the dialog through the window manager hands over nothing.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<SequentialRenameDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Closing the dialog yields no settings, so nothing is recorded at all, not even the
    // confirmation.
    dialog->close();
  });
  window->run_command(ResultCommand::RenameSequential);
  EXPECT_TRUE(dialogs_.calls.empty());

  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<SequentialRenameDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->base_entry()->setText(QStringLiteral("m"));
    // Only the base is changed, so the default start of 1 and three digits give m001.txt.
    dialog->run_button()->click();
  });
  dialogs_.yes_no_answers = {true};
  window->run_command(ResultCommand::RenameSequential);
  EXPECT_TRUE(exists(scratch_.path("m001.txt")));
}

}  // namespace
}  // namespace tandrel
