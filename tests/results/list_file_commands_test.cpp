// SAVE TXT and LOAD TXT offscreen, through the scripted dialogs: refusals, the boxes, target
// files, registration of a loaded window, and a round trip through a window.

#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <memory>

#include "results/list_file_commands.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/scripted_dialogs.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::numbered_hits;
using testing::pump_until;
using testing::ResultWindowTest;
using testing::ScriptedDialogs;

const std::string BOM = "\xEF\xBB\xBF";
const QString FILTER = "Text/CSV Files (*.txt *.csv)";

// Every dialog is scripted: dialogs.calls records each one shown, with its kind, title, text and
// extra, and path_answers answers file dialogs in order, where nullopt means Cancel.
class ListFileCommandsTest : public ResultWindowTest {
 protected:
  void TearDown() override {
    // Windows that LOAD TXT opened belong to the main window.
    main_window.reset();
    ResultWindowTest::TearDown();
  }

  QString path(const QString& name) const { return dir.path() + "/" + name; }
  // Creates or truncates the file with the raw bytes and returns its path in the local file-name
  // encoding.
  std::string write(const QString& name, const std::string& bytes) const {
    std::ofstream(QFile::encodeName(path(name)).toStdString(), std::ios::binary) << bytes;
    return QFile::encodeName(path(name)).toStdString();
  }
  std::string read(const QString& name) const {
    std::ifstream in(QFile::encodeName(path(name)).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Columns 0 and 1 with the Rows flag widen to whole rows. An empty list clears the selection.
  static void select(SearchResultWindow* window, const std::vector<int>& rows) {
    QItemSelection selection;
    for (int row : rows) {
      selection.select(window->table_model()->index(row, 0), window->table_model()->index(row, 1));
    }
    window->table_view()->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // The most recently registered result window, or null when none is registered; a window opened
  // by LOAD TXT is expected last.
  SearchResultWindow* loaded_window() const {
    return result_windows().empty() ? nullptr
                                    : dynamic_cast<SearchResultWindow*>(result_windows().back());
  }

  std::unique_ptr<QWidget> main_window = std::make_unique<QWidget>();
  ScriptedDialogs dialogs;
  QTemporaryDir dir;
};

// The first call has no result window at all, and the second has a registered window with no hits.
// Each gives the same warning and no file dialog.
TEST_F(ListFileCommandsTest, SaveIsRefusedWithoutATargetOrHits) {
  save_active_window_results(main_window.get());
  SearchResultWindow* empty = open_registered(HitList{});
  save_active_window_results(main_window.get());
  ASSERT_EQ(dialogs.calls.size(), 2u) << "no save dialog";
  for (const auto& call : dialogs.calls) {
    EXPECT_EQ(call.kind, "warning");
    EXPECT_EQ(call.title, "保存不可");
    EXPECT_EQ(call.text, "対象のウィンドウが選択されていません。");
  }
  EXPECT_TRUE(empty->matched_files().empty());
}

TEST_F(ListFileCommandsTest, SaveWritesTheTargetFiles) {
  SearchResultWindow* window = open_registered(numbered_hits(4));
  window->sort_column(ResultColumn::Name);
  // After two sorts the table shows f0003 down to f0000 while the stored list stays f0000 to
  // f0003, so the two orders can be told apart.
  window->sort_column(ResultColumn::Name);  // descending: table order differs from list order
  finish_fill(window);
  // An empty bytes field means "whatever the no-selection case wrote". One selected row still
  // saves the whole list; two rows save only those rows in table order, so rows 0 and 3 of the
  // descending table give f0003 and then f0000.
  const struct {
    const char* name;
    std::vector<int> rows;
    std::string bytes;
    QString done;
  } cases[] = {
      {"no selection: whole list in stored order", {},
       BOM +
           "/data/f0000.jpg,2024/01/01 00:00:00,2024/02/01 10:00:00,0.00\r\n"
           "/data/f0001.jpg,2024/01/01 00:00:00,2024/02/02 10:00:00,0.01\r\n"
           "/data/f0002.jpg,2024/01/01 00:00:00,2024/02/03 10:00:00,0.02\r\n"
           "/data/f0003.jpg,2024/01/01 00:00:00,2024/02/04 10:00:00,0.03\r\n",
       "4件のデータを保存しました。"},
      {"one row: whole list", {2}, "", "4件のデータを保存しました。"},
      {"two rows: those, in table order", {0, 3},
       BOM +
           "/data/f0003.jpg,2024/01/01 00:00:00,2024/02/04 10:00:00,0.03\r\n"
           "/data/f0000.jpg,2024/01/01 00:00:00,2024/02/01 10:00:00,0.00\r\n",
       "2件のデータを保存しました。"},
  };
  std::string whole;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    select(window, c.rows);
    dialogs.path_answers = {path("out.txt")};
    save_active_window_results(main_window.get());
    // Every save shows two dialogs: the save-file dialog with the filter and the ".txt" default
    // suffix, then the completion box with the record count.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].kind, "save_file");
    EXPECT_EQ(dialogs.calls[0].text, FILTER);
    EXPECT_EQ(dialogs.calls[0].extra, ".txt");
    EXPECT_EQ(dialogs.calls[1].kind, "information");
    EXPECT_EQ(dialogs.calls[1].title, "保存完了");
    EXPECT_EQ(dialogs.calls[1].text, c.done);
    // whole is captured by the first case and reused by the one-row case.
    if (whole.empty()) whole = read("out.txt");
    EXPECT_EQ(read("out.txt"), c.bytes.empty() ? whole : c.bytes);
  }

  // Cancel writes nothing and shows nothing more.
  dialogs.calls.clear();
  // nullopt answers the save dialog as Cancel, and only that dialog is recorded.
  dialogs.path_answers = {std::nullopt};
  save_active_window_results(main_window.get());
  EXPECT_EQ(dialogs.calls.size(), 1u);
}

// The second path holds a byte that is not UTF-8, so building the text fails before anything is
// written. The error box shows that byte as a replacement character, and out.txt keeps its earlier
// content.
TEST_F(ListFileCommandsTest, AFailedSaveShowsTheErrorAndKeepsTheEarlierFile) {
  HitList hits;
  hits.files = {"/data/good.jpg", "/data/bad\xff.jpg"};
  hits.infos = {"N/A,N/A,0.00,/data/good.jpg", "N/A,N/A,0.00,/data/bad\xff.jpg"};
  open_registered(hits);
  write("out.txt", "earlier");
  dialogs.path_answers = {path("out.txt")};
  save_active_window_results(main_window.get());
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[1].kind, "error");
  EXPECT_EQ(dialogs.calls[1].title, "保存エラー");
  EXPECT_EQ(dialogs.calls[1].text,
            "ファイルの保存中にエラーが発生しました:\nUTF-8 で表せないパスはリストファイルに書けません:\n"
            "/data/bad\uFFFD.jpg");
  EXPECT_EQ(read("out.txt"), "earlier");
}

TEST_F(ListFileCommandsTest, LoadOpensARegisteredRefineTarget) {
  // The list has three records: /x/b.txt with four fields, a bare /x/a.txt padded with spaces, and
  // /x/b.txt again. The repeat keeps its first record, leaving two files, and the trimmed bare
  // path gets N/A fields.
  write("list.csv", BOM + "/x/b.txt,c1,2024/01/02 03:04:05,1.50\r\n  /x/a.txt  \r\n/x/b.txt,c2,m2,9.99\r\n");
  dialogs.path_answers = {path("list.csv")};
  load_txt(main_window.get());
  ASSERT_EQ(dialogs.calls.size(), 1u) << "only the open dialog";
  EXPECT_EQ(dialogs.calls[0].kind, "open_file");
  EXPECT_EQ(dialogs.calls[0].text, FILTER);

  SearchResultWindow* window = loaded_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), main_window.get());
  // The loaded window becomes the active refine target and sets refine_checked.
  EXPECT_EQ(current_active_window(), static_cast<RefineTarget*>(window));
  EXPECT_TRUE(refine_checked);
  EXPECT_EQ(window->matched_files(), (std::vector<std::string>{"/x/b.txt", "/x/a.txt"}));
  EXPECT_EQ(window->info_files(),
            (std::vector<std::string>{"c1,2024/01/02 03:04:05,1.50,/x/b.txt", "N/A,N/A,0.00,/x/a.txt"}));
  // The scan and hit counts both equal the number of loaded paths, and the time is N/A.
  EXPECT_EQ(window->status_label()->text(), "   スキャン:2件, ヒット:2件, 時間:N/A");
  // Table rows are filled later through the event loop, so events are pumped until both rows exist
  // before tree_data is read.
  ASSERT_TRUE(pump_until([window] { return window->table_model()->rowCount() == 2; }, false));
  EXPECT_EQ(window->tree_data()[0].mtime(), "2024/01/02 03:04:05");
  // The bare path's 0.00 size field is shown as "0.00 MB".
  EXPECT_EQ(window->tree_data()[1].size(), "0.00 MB");
}

// No case may open a window. A refusal adds exactly one error box after the open dialog; empty
// input and Cancel end with the open dialog alone.
TEST_F(ListFileCommandsTest, LoadRefusalsAndSilentEnds) {
  QTemporaryDir folder;
  const struct {
    const char* name;
    std::string bytes;      // written to the chosen file unless `chosen` is given
    QString chosen;         // a path to pick instead
    bool cancel;
    QString error;          // the "読み込みエラー" text expected, or empty for no box
  } cases[] = {
      {"two fields", "/a,b\r\n", {}, false, "1 行目のレコードは 2 列です。リストファイルのレコードは 1 列か 4 列以上でなければなりません。"},
      {"Shift_JIS", "/\x83\x65\x83\x58\x83\x67.txt\r\n", {}, false,
       "1 行目が UTF-8 のテキストではありません。リストファイルは UTF-8 で保存してください。"},
      {"unterminated quote", "\"/a,c,m,s\r\n", {}, false, "1 行目で始まる引用符が閉じられていません。"},
      {"binary file", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), {}, false,
       "1 行目が UTF-8 のテキストではありません。リストファイルは UTF-8 で保存してください。"},
      {"folder", "", folder.path(), false, "フォルダはリストファイルとして読み込めません:\n" + folder.path()},
      {"empty file", "", {}, false, {}},
      {"empty lines only", "\r\n\n  \r\n", {}, false, {}},
      {"cancel", "", {}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    // in.txt is rewritten for each case so earlier bytes cannot leak into a later case.
    if (c.chosen.isEmpty()) write("in.txt", c.bytes);
    dialogs.path_answers = {c.cancel ? std::nullopt
                                     : std::optional<QString>(c.chosen.isEmpty() ? path("in.txt") : c.chosen)};
    load_txt(main_window.get());
    EXPECT_TRUE(result_windows().empty()) << "no window opens";
    if (c.error.isEmpty()) {
      EXPECT_EQ(dialogs.calls.size(), 1u) << "nothing shown";
    } else {
      ASSERT_EQ(dialogs.calls.size(), 2u);
      EXPECT_EQ(dialogs.calls[1].kind, "error");
      EXPECT_EQ(dialogs.calls[1].title, "読み込みエラー");
      EXPECT_EQ(dialogs.calls[1].text, c.error);
    }
  }
}

// Four registered windows reach the limit. LOAD TXT warns before even the open dialog, and no
// fifth window appears.
TEST_F(ListFileCommandsTest, LoadAtTheWindowLimitShowsTheBoxBeforeAnyDialog) {
  for (int i = 0; i < 4; ++i) open_registered(numbered_hits(1));
  load_txt(main_window.get());
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].kind, "warning");
  EXPECT_EQ(dialogs.calls[0].title, "ウィンドウ数制限");
  EXPECT_EQ(dialogs.calls[0].text, "上限（4）に達しています。");
  EXPECT_EQ(result_windows().size(), 4u);
}

// The bytes hold a quoted comma, doubled quotes, CR LF and bare LF inside quotes, spaces kept in a
// four-field record, and a multibyte name. Loading and then saving with the second scripted answer
// must reproduce the file exactly.
TEST_F(ListFileCommandsTest, SavedAwkwardNamesLoadAndSaveBackByteForByte) {
  const std::string original = BOM +
                               "\"/d/comma, name.txt\",2024/01/01 00:00:00,2024/01/02 00:00:00,0.50\r\n"
                               "\"/d/\"\"quoted\"\".txt\",N/A,N/A,0.00\r\n"
                               "\"/d/line\r\nbreak.txt\",N/A,N/A,0.00\r\n"
                               "\"/d/lf\nonly.txt\",N/A,N/A,0.00\r\n"
                               " /d/spaces around ,N/A,N/A,0.00\r\n"
                               "/d/日本語.txt,2024/05/06 07:08:09,2024/05/06 07:08:09,12.35\r\n";
  write("in.txt", original);
  dialogs.path_answers = {path("in.txt"), path("again.txt")};
  load_txt(main_window.get());
  SearchResultWindow* window = loaded_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->matched_files().size(), 6u);
  save_active_window_results(main_window.get());
  EXPECT_EQ(read("again.txt"), original);
}

}  // namespace
}  // namespace tandrel
