// Dragging hits out of the result table: the offered data, and that clicks and selection still
// behave.

#include <QApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/file_drag.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::ResultWindowTest;

// Path bytes that are not valid UTF-8. They appear both in the URI case table and as a real file
// name in the fixture, so every byte must survive encoding and decoding unchanged.
const std::string NOT_UTF8 = "caf\xe9 \xff.jpg";  // Latin-1 bytes

// Each path must turn into one exact percent-encoded URI. The whole set then goes through
// make_file_drag_data, whose uri-list must be those URIs in input order, each ended by CR LF.
TEST(FileDragData, UrisAreByteExactAndTextHoldsThePaths) {
  struct Case {
    std::string path;
    QByteArray uri;
  };
  // The cases cover a plain path, spaces, non-UTF-8 bytes, multibyte UTF-8 and reserved
  // characters. The last case shows '%' itself escaped as %25 while '/' stays literal, so decoding
  // is unambiguous.
  const Case cases[] = {
      {"/tmp/plain.txt", "file:///tmp/plain.txt"},
      {"/tmp/a b/c d.txt", "file:///tmp/a%20b/c%20d.txt"},
      {"/tmp/" + NOT_UTF8, "file:///tmp/caf%E9%20%FF.jpg"},
      {"/tmp/日本.png", "file:///tmp/%E6%97%A5%E6%9C%AC.png"},
      {"/tmp/100%#?;,&+=.txt", "file:///tmp/100%25%23%3F%3B%2C%26%2B%3D.txt"},
  };
  std::vector<std::string> paths;
  QByteArray uri_list;
  for (const Case& c : cases) {
    EXPECT_EQ(file_uri_from_path(c.path), c.uri) << c.path;
    // What a receiver does with the URI gives the path back, byte for byte.
    EXPECT_EQ(QByteArray::fromPercentEncoding(c.uri.mid(7)).toStdString(), c.path);
    paths.push_back(c.path);
    // The expected uri-list is built in the same loop, so its order and CR LF separators follow
    // the case order.
    uri_list += c.uri + "\r\n";
  }
  // The result is checked three ways: the raw uri-list bytes, Qt's parsed urls(), and the
  // plain-text form.
  const std::unique_ptr<QMimeData> data = make_file_drag_data(paths);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), uri_list);
  EXPECT_EQ(data->urls().size(), 5);
  // Five paths split on '\n' give five pieces only if the text joins them with single newlines and
  // has no trailing one. startsWith then pins the first two paths, in order, with their spaces
  // left unescaped.
  EXPECT_EQ(data->text().split(QLatin1Char('\n')).size(), 5);
  EXPECT_TRUE(data->text().startsWith(QStringLiteral("/tmp/plain.txt\n/tmp/a b/c d.txt\n")));
  // An empty path list gives a null pointer rather than empty data.
  EXPECT_FALSE(make_file_drag_data({}));
}

// Reads a whole file in binary mode so a copy can be compared byte for byte. A file that cannot be
// opened reads as an empty string.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture holding four real files under a temporary "hits" folder, plus an empty "drop" folder
// that the tests copy into. Each info record ends with its file's path, so hits_.infos matches
// hits_.files entry for entry.
class FileDragTest : public ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    // encodeName gives the temporary path in the local 8-bit file-name encoding, so
    // std::filesystem and Qt address the same bytes.
    root_ = QFile::encodeName(dir_.path()).toStdString();
    std::filesystem::create_directory(root_ + "/hits");
    std::filesystem::create_directory(root_ + "/drop");
    const std::string names[] = {"one.txt", "two words.txt", NOT_UTF8, "four.txt"};
    for (const std::string& name : names) {
      const std::string path = root_ + "/hits/" + name;
      // Each file's content names the file, so a copy made from the wrong source fails the
      // comparison.
      std::ofstream(path, std::ios::binary) << "content of " << name;
      hits_.files.push_back(path);
      hits_.infos.push_back("2024/01/01 00:00:00,2024/01/01 00:00:00,0.00," + path);
    }
  }

  // Selects whole rows, from column 0 to the last column, and replaces any earlier selection; rows
  // not listed end up unselected.
  void select(SearchResultWindow* window, std::initializer_list<int> rows) {
    QItemSelection selection;
    for (int row : rows)
      selection.select(window->table_model()->index(row, 0),
                       window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
    window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }

  static std::set<int> selected(SearchResultWindow* window) {
    std::set<int> rows;
    for (const QModelIndex& index : window->table_view()->selectionModel()->selectedRows())
      rows.insert(index.row());
    return rows;
  }

  // Sends a synthetic event straight to the table's viewport. A move names no triggering button
  // but still reports the held buttons; a press or release names the left button.
  static void mouse(SearchResultWindow* window, QEvent::Type type, QPoint pos,
                    Qt::MouseButtons buttons) {
    QWidget* viewport = window->table_view()->viewport();
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }

  // Aims at the centre of column 1, which lies inside the row and away from its edges.
  static QPoint row_centre(SearchResultWindow* window, int row) {
    return window->table_view()->visualRect(window->table_model()->index(row, 1)).center();
  }

  QTemporaryDir dir_;
  std::string root_;
  HitList hits_;
};

TEST_F(FileDragTest, ThreeSelectedRowsDragOutAsTheirFilesAndCopyOnDrop) {
  SearchResultWindow* window = open_ready(hits_);
  window->show();
  QCoreApplication::processEvents();
  select(window, {0, 1, 2});

  // The mime data is built from the current selection alone, with no mouse events involved.
  const std::unique_ptr<QMimeData> data = window->table_view()->drag_mime_data();
  ASSERT_TRUE(data);
  QByteArray expected;
  for (int i = 0; i < 3; ++i) expected += file_uri_from_path(hits_.files[i]) + "\r\n";
  EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), expected);
  EXPECT_TRUE(data->text().contains(QStringLiteral("/hits/two words.txt")));

  // What a file manager does with the drop: copy each URI's file into the folder.
  for (const QByteArray& uri : data->data(QStringLiteral("text/uri-list")).split('\n')) {
    // Splitting on '\n' leaves the '\r' of each CR LF and a final empty piece. trimmed() drops the
    // '\r', and the empty piece is skipped.
    const QByteArray line = uri.trimmed();
    if (line.isEmpty()) continue;
    ASSERT_TRUE(line.startsWith("file://"));
    const std::filesystem::path source = QByteArray::fromPercentEncoding(line.mid(7)).toStdString();
    std::filesystem::copy_file(source, root_ + "/drop/" + source.filename().string());
  }
  for (int i = 0; i < 3; ++i) {
    const std::filesystem::path copy =
        root_ + "/drop/" + std::filesystem::path(hits_.files[i]).filename().string();
    EXPECT_EQ(read_all(copy), read_all(hits_.files[i])) << hits_.files[i];
  }
  // four.txt was row 3, which was not selected, so nothing may copy it.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/drop/four.txt"));
}

TEST_F(FileDragTest, PressAndMoveOnASelectedRowDragsTheSelectionAPlainClickSelectsOneRow) {
  SearchResultWindow* window = open_ready(hits_);
  window->show();
  QCoreApplication::processEvents();
  std::vector<QByteArray> drags;
  Qt::DropActions offered;
  // The runner replaces the real drag loop with a lambda that records each drag's uri-list and
  // offered actions. The mouse sequence can then be checked without a blocking drag.
  window->table_view()->set_drag_runner(
      [&](std::unique_ptr<QMimeData> data, Qt::DropActions actions) {
        drags.push_back(data->data(QStringLiteral("text/uri-list")));
        offered = actions;
      });

  select(window, {0, 1, 2});
  const QPoint start = row_centre(window, 1);
  mouse(window, QEvent::MouseButtonPress, start, Qt::LeftButton);
  EXPECT_EQ(selected(window), (std::set<int>{0, 1, 2})) << "a press keeps the selection";
  // Three start-drag distances is past the threshold. The second move checks that a drag already
  // running is not started again, which the count of one drag confirms.
  const QPoint away = start + QPoint(QApplication::startDragDistance() * 3, 0);
  mouse(window, QEvent::MouseMove, away, Qt::LeftButton);
  mouse(window, QEvent::MouseMove, away + QPoint(5, 0), Qt::LeftButton);
  mouse(window, QEvent::MouseButtonRelease, away + QPoint(5, 0), Qt::NoButton);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0].count("file://"), 3);
  EXPECT_TRUE(offered.testFlag(Qt::CopyAction) && offered.testFlag(Qt::MoveAction));
  EXPECT_EQ(selected(window), (std::set<int>{0, 1, 2})) << "a drag changes no selection";
  EXPECT_EQ(window->table_model()->rowCount(), 4) << "a drag removes no row";

  // A click without a move on one of the selected rows selects just that row.
  mouse(window, QEvent::MouseButtonPress, row_centre(window, 2), Qt::LeftButton);
  mouse(window, QEvent::MouseButtonRelease, row_centre(window, 2), Qt::NoButton);
  // The press on a selected row left the selection alone, so the reduction to one row happens only
  // on release.
  EXPECT_EQ(selected(window), (std::set<int>{2}));
  // A click on a row outside the selection selects it at once.
  mouse(window, QEvent::MouseButtonPress, row_centre(window, 3), Qt::LeftButton);
  // Here the selection changes on the press itself, before any release.
  EXPECT_EQ(selected(window), (std::set<int>{3}));
  mouse(window, QEvent::MouseButtonRelease, row_centre(window, 3), Qt::NoButton);
  // Neither click moved, so no further drag ran.
  EXPECT_EQ(drags.size(), 1u);
}

}  // namespace
}  // namespace tandrel
