// Content refinement of a result window offscreen: the three checks, narrowing, the history with
// its undo (button, shortcut, the shortcut from inside the keyword entry), and a window closed
// while its narrowing runs.

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <fstream>

#include "core/constants.h"
#include "core/terminal.h"
#include "results/content_refinement.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "search/info_record.h"
#include "support/scripted_dialogs.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::pump_until;
using testing::ResultWindowTest;
using testing::ScriptedDialogs;

// Runs the task queue for a moment, for checks that something does not happen: a worker that had
// been started would have reported by then.
void settle() {
  QElapsedTimer clock;
  clock.start();
  // Loops for 300 ms, draining the UI task queue and sleeping 5 ms between passes, so any result a
  // worker posts in that time is delivered before the caller checks that nothing happened.
  while (clock.elapsed() < 300) {
    process_ui_tasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Fixture over a ready result window: it collects each terminal line without its time stamp,
// answers message boxes through a script, and writes the files a test narrows in its own temporary
// folder.
class ContentRefinementTest : public ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    // The stamp "[HH:MM:SS] " is 11 characters, so "[12:34:56] ファイル内検索完了" is kept as "ファイル内検索完了",
    // which the prefix checks below expect.
    set_terminal_sink([this](const QString& line) {
      // "[HH:MM:SS] " stamps every line.
      terminal.push_back(line.mid(11));
    });
  }
  void TearDown() override {
    // The sink is cleared first because its lambda captures this and would otherwise push into the
    // vector of a fixture being torn down.
    set_terminal_sink({});
    ResultWindowTest::TearDown();
  }

  // Files named by `contents` order, with records that carry made-up dates and sizes, so that a
  // narrowing visibly reads them afresh.
  HitList files_with(const std::vector<std::string>& contents) {
    // Files are named file0.txt, file1.txt and so on in dir_, so a later call with the same count
    // overwrites the earlier files rather than adding new ones.
    HitList hits;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const std::string path =
          QFile::encodeName(dir_.path()).toStdString() + "/file" + std::to_string(i) + ".txt";
      std::ofstream(path, std::ios::binary) << contents[i];
      hits.files.push_back(path);
      // Each record is two dates, a size and the path, separated by commas, pushed in the same
      // order as the files so that index i pairs them.
      hits.infos.push_back("1999/01/01 00:00:00,1999/01/01 00:00:00,9.99," + path);
    }
    return hits;
  }

  // Runs "🔍 実行" with `keyword` and waits for the narrowing to finish.
  void narrow(SearchResultWindow* window, const QString& keyword) {
    // Only lines logged after this point count, so a completion line left by an earlier narrowing
    // cannot end this wait early.
    const std::size_t before = terminal.size();
    window->set_content_keyword(keyword);
    window->run_command(ResultCommand::ContentRefine);
    ASSERT_TRUE(pump_until([&] {
      for (std::size_t i = before; i < terminal.size(); ++i) {
        if (terminal[i].startsWith("ファイル内検索完了")) return true;
      }
      // A narrowing that matches nothing logs no completion line but shows a "結果" box, so that box
      // also counts as finished.
      return !dialogs.calls.empty() && dialogs.calls.back().title == "結果";
    })) << "narrowing did not finish";
  }

  // Rows are compared through the model and waited for by pumping, not read at once.
  static void wait_for_rows(SearchResultWindow* window, int rows) {
    ASSERT_TRUE(pump_until([&] { return window->table_model()->rowCount() == rows; }));
  }

  static QString undo_style(SearchResultWindow* window) { return window->undo_button()->styleSheet(); }

  bool terminal_has(const QString& prefix) const {
    for (const QString& line : terminal) {
      if (line.startsWith(prefix)) return true;
    }
    return false;
  }

  // Records each box shown as title and text and hands out yes_no_answers in order.
  ScriptedDialogs dialogs;
  std::vector<QString> terminal;
  QTemporaryDir dir_;
};

TEST_F(ContentRefinementTest, ChecksComeFirstInTheirOrder) {
  const struct {
    const char* name;
    int files;
    QString keyword;
    std::deque<bool> answers;
    std::vector<QString> boxes;  // "title: text" of each box shown, in order
    bool runs;
  } cases[] = {
      {"empty keyword", 3, "", {}, {"情報: ファイル内容の検索キーワードを入力してください。"}, false},
      {"keyword of spaces only", 3, "  \t ", {}, {"情報: ファイル内容の検索キーワードを入力してください。"}, false},
      {"no target", 0, "x", {}, {"情報: 対象ファイルが存在しません。"}, false},
      {"99 targets start at once", 99, "zz-absent", {}, {"結果: 指定したキーワードを中身に含むファイルは見つかりませんでした。"}, true},
      {"100 targets ask, no stops", 100, "zz-absent", {false},
       {"中身検索の確認: 対象ファイルが 100 件あります。\n\nファイル内容の検索（テキストやOfficeファイルの読み込み）"
        "には時間がかかる場合がありますが、実行しますか？"},
       false},
      {"100 targets ask, yes runs", 100, "zz-absent", {true},
       {"中身検索の確認: 対象ファイルが 100 件あります。\n\nファイル内容の検索（テキストやOfficeファイルの読み込み）"
        "には時間がかかる場合がありますが、実行しますか？",
        "結果: 指定したキーワードを中身に含むファイルは見つかりませんでした。"},
       true},
  };
  // Every case opens its own window and starts from empty boxes, answers and terminal lines.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    dialogs.yes_no_answers = c.answers;
    terminal.clear();
    // The keyword "zz-absent" appears in no file, so a run always ends in the "結果" box rather than
    // a narrowed list.
    SearchResultWindow* window = open_ready(files_with(std::vector<std::string>(c.files, "text")));
    window->set_content_keyword(c.keyword);
    window->run_command(ResultCommand::ContentRefine);
    // A case that runs waits until all its expected boxes are shown; one that does not settle for
    // 300 ms, long enough for a started worker to report. The cases put the confirmation threshold
    // between 99 targets, which start at once, and 100, which ask first.
    if (c.runs) {
      ASSERT_TRUE(pump_until([&] { return dialogs.calls.size() == c.boxes.size(); }));
    } else {
      settle();
    }
    std::vector<QString> boxes;
    for (const auto& call : dialogs.calls) boxes.push_back(call.title + ": " + call.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(terminal_has("ファイル内検索実行"), c.runs);
    window->on_close();
  }
}

TEST_F(ContentRefinementTest, TwoNarrowingsAndTwoUndosGiveTheFirstListBack) {
  SearchResultWindow* window = open_ready(
      files_with({"Alpha and beta", "nothing here", "ALPHA only", "beta alone", "alphabet BETA"}),
      QString("Unknown(FastMode)"), 2.5);
  const auto first_files = window->shared_matched_files();
  const std::vector<std::string> first_infos = window->info_files();
  const QString first_base = window->last_status_base();
  ASSERT_EQ(first_base, "   スキャン:Unknown(FastMode)件, ヒット:5件, 時間:2.50秒");
  // As built: disabled, dark grey with black text.
  EXPECT_FALSE(window->undo_button()->isEnabled());
  EXPECT_TRUE(undo_style(window).contains("#444") && undo_style(window).contains("#000000"))
      << undo_style(window).toStdString();
  // The file's real modification time, formatted like a row; it differs from the 1999 date in the
  // records, so a match at row 0 shows the row was read from disk.
  const std::string time_of_file0 = *format_local_time([&] {
    struct stat status {};
    ::stat(first_files->at(0).c_str(), &status);
    return status.st_mtime;
  }());

  // The spaces around the keyword are trimmed in both the title and the terminal line.
  narrow(window, "  Alpha  ");
  EXPECT_EQ(window->windowTitle(), "Search Results (中身検索: Alpha) - 3 hits");
  EXPECT_EQ(window->matched_files(),
            (std::vector<std::string>{first_files->at(0), first_files->at(2), first_files->at(4)}));
  EXPECT_EQ(window->last_status_base(), "   ヒット:3件, 時間:0.00秒");
  EXPECT_EQ(window->status_label()->text(), "   ヒット:3件, 時間:0.00秒");
  EXPECT_TRUE(terminal_has("ファイル内検索実行: Alpha (対象 5件)"));
  EXPECT_TRUE(terminal_has("ファイル内検索完了: 3件ヒットしました。"));
  EXPECT_TRUE(window->undo_button()->isEnabled());
  EXPECT_TRUE(undo_style(window).contains(CLR_EXCL) && undo_style(window).contains("#FFFFFF"));
  ASSERT_EQ(window->history_stack().size(), 1u);
  EXPECT_EQ(window->history_stack()[0].matched_files, first_files) << "entries share, not copy";
  wait_for_rows(window, 3);
  // Kept rows carry dates and sizes read afresh.
  EXPECT_EQ(window->tree_data()[0].mtime(), time_of_file0);
  // Each file holds only a few bytes, so its size rounds to 0.00 MB instead of the record's 9.99.
  EXPECT_EQ(window->tree_data()[0].size(), "0.00 MB");

  narrow(window, "beta");
  EXPECT_EQ(window->windowTitle(), "Search Results (中身検索: beta) - 2 hits");
  EXPECT_EQ(window->history_stack().size(), 2u);

  // After an undo the title has no keyword and ends in a clock time, hence the pattern instead of
  // a fixed text.
  const QRegularExpression undone(R"(^Search Results \(3 hits\) - \d\d:\d\d:\d\d$)");
  window->run_command(ResultCommand::Undo);
  EXPECT_TRUE(undone.match(window->windowTitle()).hasMatch()) << window->windowTitle().toStdString();
  EXPECT_EQ(window->status_label()->text(), "   ヒット:3件, 時間:0.00秒");
  EXPECT_TRUE(window->undo_button()->isEnabled());
  // Undoing while history remains leaves the keyword as typed; only the undo that empties the
  // history clears it.
  EXPECT_EQ(window->content_keyword(), "beta");
  wait_for_rows(window, 3);
  EXPECT_TRUE(terminal_has("中身検索を解除し、元のリスト(3件)に戻しました。"));

  // The second undo goes through the button instead of the command, and must give back the same
  // shared list, records and status as at the start.
  window->undo_button()->click();
  EXPECT_EQ(window->shared_matched_files(), first_files);
  EXPECT_EQ(window->info_files(), first_infos);
  EXPECT_EQ(window->last_status_base(), first_base);
  EXPECT_EQ(window->status_label()->text(), first_base);
  EXPECT_TRUE(window->history_stack().empty());
  EXPECT_FALSE(window->undo_button()->isEnabled());
  EXPECT_TRUE(undo_style(window).contains("#444") && undo_style(window).contains(CLR_GRAY));
  EXPECT_EQ(window->content_keyword(), "");
  wait_for_rows(window, 5);
  EXPECT_TRUE(terminal_has("中身検索を解除し、元のリスト(5件)に戻しました。"));
  // Row 0 shows the 1999 date again, because rows come from the restored records and not from the
  // disk.
  EXPECT_EQ(window->tree_data()[0].mtime(), "1999/01/01 00:00:00") << "rows rebuilt from the restored records";

  // An empty history: undo does nothing.
  const QString title = window->windowTitle();
  const std::size_t lines = terminal.size();
  window->run_command(ResultCommand::Undo);
  settle();
  EXPECT_EQ(window->windowTitle(), title);
  EXPECT_EQ(terminal.size(), lines);
}

TEST_F(ContentRefinementTest, ANarrowingThatFindsNothingChangesNothing) {
  SearchResultWindow* window = open_ready(files_with({"one", "two"}));
  narrow(window, "one");
  const auto files = window->shared_matched_files();
  const QString title = window->windowTitle();
  dialogs.calls.clear();

  narrow(window, "absent");
  // Exactly one box is shown, and the list, title and history stay as the first narrowing left
  // them.
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].title, "結果");
  EXPECT_EQ(dialogs.calls[0].text, "指定したキーワードを中身に含むファイルは見つかりませんでした。");
  EXPECT_EQ(window->shared_matched_files(), files);
  EXPECT_EQ(window->windowTitle(), title);
  EXPECT_EQ(window->history_stack().size(), 1u);
  EXPECT_TRUE(window->undo_button()->isEnabled());
  EXPECT_EQ(window->status_label()->text(), window->last_status_base()) << "the busy text is gone";
}

TEST_F(ContentRefinementTest, ASelectionOfSeveralRowsNarrowsOnlyThose) {
  SearchResultWindow* window = open_ready(files_with({"key", "key", "none", "key", "key"}));
  const std::vector<std::string> all = window->matched_files();
  // Selects columns 0 and 1 of each given row, replacing any earlier selection, with whole rows
  // selected.
  const auto select = [window](std::initializer_list<int> rows) {
    QItemSelection selection;
    for (int row : rows) {
      selection.select(window->table_model()->index(row, 0), window->table_model()->index(row, 1));
    }
    window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
  };

  // With a single row selected all five files are targets, and four of them contain "key".
  select({1});  // one row: the whole list
  narrow(window, "key");
  EXPECT_TRUE(terminal_has("ファイル内検索実行: key (対象 5件)"));
  EXPECT_EQ(window->matched_files().size(), 4u);
  window->run_command(ResultCommand::Undo);
  wait_for_rows(window, 5);

  // Rows 1, 2 and 4 give three targets; row 2 holds "none", so only all[1] and all[4] remain.
  select({1, 2, 4});
  narrow(window, "key");
  EXPECT_TRUE(terminal_has("ファイル内検索実行: key (対象 3件)"));
  EXPECT_EQ(window->matched_files(), (std::vector<std::string>{all[1], all[4]}));
}

TEST_F(ContentRefinementTest, UndoKeyWorksEverywhereInTheWindow) {
  SearchResultWindow* window = open_ready(files_with({"word", "other", "word"}));
  // The window is shown and made active so that the undo shortcut reaches it.
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(pump_until([window] { return QApplication::activeWindow() == window; }));

  // Focus in the keyword entry, whose own undo would otherwise take the key.
  narrow(window, "word");
  // "wo" matches both "word" files, so the history now holds two entries.
  narrow(window, "wo");
  QLineEdit* entry = window->content_keyword_entry();
  entry->setFocus();
  QTest::keyClicks(entry, "rd");
  ASSERT_EQ(entry->text(), "word");
  // The key pops one history entry; the entry keeps the "word" typed into it, since an undo that
  // leaves history does not reset the keyword.
  QTest::keySequence(entry, QKeySequence::Undo);
  EXPECT_EQ(window->history_stack().size(), 1u) << "the window undid, not the entry";
  EXPECT_EQ(entry->text(), "word");

  // Focus in the table.
  window->table_view()->setFocus();
  QTest::keySequence(window->table_view(), QKeySequence::Undo);
  EXPECT_TRUE(window->history_stack().empty());
  EXPECT_EQ(window->matched_files().size(), 3u);
  EXPECT_EQ(entry->text(), "");

  // With the history empty the key does nothing at all, in the entry neither.
  entry->setFocus();
  // With no history the key reaches neither the window nor the entry's own undo, so "typed" stays.
  QTest::keyClicks(entry, "typed");
  QTest::keySequence(entry, QKeySequence::Undo);
  EXPECT_EQ(entry->text(), "typed");
  EXPECT_EQ(window->matched_files().size(), 3u);
}

TEST_F(ContentRefinementTest, ClearingTheHistoryDisablesUndoAndKeepsTheKeyword) {
  SearchResultWindow* window = open_ready(files_with({"word", "other"}));
  narrow(window, "word");
  // Clearing the history keeps the narrowed list of one file, which the later undo leaves as it
  // is.
  window->clear_history();
  EXPECT_FALSE(window->undo_button()->isEnabled());
  EXPECT_TRUE(undo_style(window).contains("#444") && undo_style(window).contains(CLR_GRAY));
  EXPECT_EQ(window->content_keyword(), "word");
  window->run_command(ResultCommand::Undo);
  EXPECT_EQ(window->matched_files().size(), 1u);
}

TEST_F(ContentRefinementTest, AWindowClosedDuringItsNarrowingIsLeftAlone) {
  const struct {
    const char* name;
    const char* keyword;
    bool delete_window;  // gone entirely, or only closed when the task arrives
  } cases[] = {
      {"result arrives after closing", "word", false},
      {"no-result box is not shown after closing", "absent", false},
      {"result arrives after deletion", "word", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    terminal.clear();
    SearchResultWindow* window = open_ready(files_with({"word", "other"}));
    // QPointer becomes null when the window is deleted, which tells the deleted case from the
    // closed one.
    const QPointer<SearchResultWindow> guard(window);
    const QString title = window->windowTitle();
    window->set_content_keyword(c.keyword);
    window->run_command(ResultCommand::ContentRefine);
    window->on_close();
    // Flushing deferred deletions removes the closed window before its worker reports, as the
    // guard check at the end expects.
    if (c.delete_window) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the task queue runs, so a closed window is not deleted meanwhile.
    ASSERT_TRUE(pump_until([&] { return terminal_has("ファイル内検索実行"); }, false));
    // The settle gives a late result time to arrive, so no box, no completion line and no change
    // to the title or history is the behaviour being checked.
    settle();
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_FALSE(terminal_has("ファイル内検索完了"));
    EXPECT_EQ(guard.isNull(), c.delete_window);
    if (guard) {
      EXPECT_EQ(guard->windowTitle(), title);
      EXPECT_TRUE(guard->history_stack().empty());
    }
  }
}

}  // namespace
}  // namespace tandrel
