// Opening and revealing hits from a result window, seen through a recording xdg-open.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>

#include "platform/desktop_services.h"
#include "platform/fake_opener.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::ResultWindowTest;

// Fixture that adds a FakeOpener to ResultWindowTest and prepares three hit paths: two empty files
// created under the opener's work directory, one with shell metacharacters in its name and one
// starting with a dash, and a third whose folder is never created. The tests drive the window with
// mouse events or its command action and compare what the opener recorded, each call being its
// list of arguments. When nothing should be opened, a marker path is opened directly afterwards,
// so the wait has one call to return and a stray call would show as an extra or different entry.
class ResultWindowOpenTest : public ResultWindowTest {
 protected:
  void SetUp() override {
    ResultWindowTest::SetUp();
    // The opener must be usable before anything is created in its work directory.
    ASSERT_TRUE(opener_.valid());
    const QDir work(opener_.work_dir());
    work.mkpath("first");
    work.mkpath("second");
    // The semicolon, space and command substitution in the first name and the leading dash in the
    // second test that a path reaches the opener unsplit and uninterpreted.
    for (const QString& name : {QString("first/a;b $(touch x).jpg"), QString("second/-x.jpg")}) {
      QFile file(work.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // Paths are kept in the local 8-bit file name encoding; the checks decode them back with
      // QFile::decodeName.
      paths_.push_back(QFile::encodeName(work.filePath(name)).toStdString());
    }
    // Neither the folder nor the file exists, so this hit, row 2, is the missing file.
    paths_.push_back(QFile::encodeName(work.filePath("gone/missing.jpg")).toStdString());
  }

  QString dir(const char* name) const { return QDir(opener_.work_dir()).filePath(name); }

  testing::FakeOpener opener_;
  std::vector<std::string> paths_;
};

TEST_F(ResultWindowOpenTest, DoubleClickOpensTheRowsFileAsOneArgument) {
  SearchResultWindow* window = open_ready(HitList{paths_, {}});
  window->show();
  QCoreApplication::processEvents();
  QWidget* viewport = window->table_view()->viewport();
  // Aims at the centre of row 0's cell in column 1.
  const QPoint pos = window->table_view()->visualRect(window->table_model()->index(0, 1)).center();
  // Press, release, double click and release is the sequence a real double click delivers to the
  // viewport.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  const auto calls = opener_.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  // The whole path is one argument, not split at the semicolon or the space.
  EXPECT_EQ(calls[0], std::vector<QString>{QFile::decodeName(paths_[0].c_str())});
  // No x appeared in the work directory, so nothing ran the command substitution in the name.
  EXPECT_FALSE(QFile::exists(dir("x")));

  // A right double click on the same row opens nothing.
  opener_.forget_calls();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::RightButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  // Close the menu the right press opened before going on.
  window->context_menu()->hide();
  // Any open caused by the right double click would be recorded before the marker, making the
  // first call differ from it.
  open_with_default_application("/marker");
  const auto after = opener_.wait_for_calls(1);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], std::vector<QString>{"/marker"});
}

TEST_F(ResultWindowOpenTest, RevealTakesTheFocusRowOrTheLastSelectedAndSkipsMissingFiles) {
  if (testing::file_manager_could_answer()) {
    GTEST_SKIP() << "a file manager on the session bus would answer";
  }
  SearchResultWindow* window = open_ready(HitList{paths_, {}});
  QItemSelectionModel* selection = window->table_view()->selectionModel();
  // Index of a row's first column, enough to select or make the row current.
  auto index = [window](int row) { return window->table_model()->index(row, 0); };
  const auto rows = QItemSelectionModel::Rows;

  // select prepares the selection; revealed_folder is the folder the opener should get, or nullopt
  // when no reveal may run.
  struct Case {
    const char* what;
    std::function<void()> select;
    std::optional<QString> revealed_folder;
  };
  const std::vector<Case> cases = {
      {"nothing selected", [&] { selection->clear(); }, std::nullopt},
      {"last selected row without a focus row",
       [&] {
         selection->clear();
         selection->select(index(0), QItemSelectionModel::Select | rows);
         selection->select(index(1), QItemSelectionModel::Select | rows);
       },
       dir("second")},
      {"focus row, even deselected",
       [&] {
         selection->clear();
         selection->setCurrentIndex(index(1), QItemSelectionModel::Select | rows);
         selection->setCurrentIndex(index(0), QItemSelectionModel::Select | rows);
         // Row 0 stays the current row after losing its selection, and it still wins over the
         // selected row 1.
         selection->select(index(0), QItemSelectionModel::Deselect | rows);
       },
       dir("first")},
      {"missing file",
       [&] {
         selection->clear();
         // Row 2 is the hit whose folder was never created.
         selection->setCurrentIndex(index(2), QItemSelectionModel::ClearAndSelect | rows);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opener_.forget_calls();
    c.select();
    window->command_action(ResultCommand::OpenLocation)->trigger();
    if (!c.revealed_folder) {
      // A marker started afterwards: a reveal that wrongly ran would be recorded beside it.
      open_with_default_application("/marker");
    }
    const auto calls = opener_.wait_for_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    // With no folder expected, the marker must be the only recorded call.
    EXPECT_EQ(calls[0], std::vector<QString>{c.revealed_folder.value_or("/marker")});
  }
}

}  // namespace
}  // namespace tandrel
