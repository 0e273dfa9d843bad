// "📸 ギャラリー" in a result window: which files, the empty box, the question, and who owns the
// gallery.

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "gallery/gallery_command.h"
#include "gallery/gallery_tile_view.h"
#include "gallery/gallery_window.h"
#include "gallery_fixture.h"
#include "results/result_commands.h"
#include "results/result_table_model.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/scripted_dialogs.h"
#include "thumbs/preview_cache.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::numbered_hits;
using testing::ScriptedDialogs;

// Result-window fixture that also records every dialog the command raises and installs a scripted
// thumbnail engine for the whole test, so no real thumbnailer runs.
class GalleryCommandTest : public testing::ResultWindowTest {
 protected:
  void TearDown() override {
    // The engine goes first: its destructor opens the gate, waits for the loaders and uninstalls
    // itself, so no worker is left blocked inside it while the galleries close.
    engine.reset();
    for (GalleryWindow* gallery : galleries()) gallery->close();
    testing::settle();
    // Runs the posted DeferredDelete events so any widget queued for deletion is gone before the
    // cache is cleared and the result-window fixture tears down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Emptied so that thumbnails cached by one test cannot satisfy loads in the next.
    GALLERY_CACHE.clear();
    ResultWindowTest::TearDown();
  }

  // Only galleries not yet closed count, so a gallery closed earlier in a loop but still alive as
  // a widget is not found again.
  static std::vector<GalleryWindow*> galleries() {
    std::vector<GalleryWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* gallery = qobject_cast<GalleryWindow*>(widget);
      if (gallery && !gallery->closed()) found.push_back(gallery);
    }
    return found;
  }

  // Once the gallery has read its files' metadata in the background.
  static std::vector<std::string> gallery_paths(const GalleryWindow* gallery) {
    // EXPECT rather than ASSERT, because this is a helper returning a value; on a timeout the
    // failure is recorded and the paths read so far are returned.
    EXPECT_TRUE(testing::settle_until([gallery] { return gallery->items_read(); }));
    std::vector<std::string> paths;
    for (const GalleryItem& item : gallery->items()) paths.push_back(item.path);
    return paths;
  }

  // Each row is selected across every column, and ClearAndSelect drops the earlier selection; an
  // empty `rows` clears it.
  static void select_rows(SearchResultWindow* window, const std::vector<int>& rows) {
    QItemSelection selection;
    for (int row : rows)
      selection.select(window->table_model()->index(row, 0),
                       window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
    window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }

  // Recorded dialog calls, plus queued yes/no answers that the tests push before running the
  // command.
  ScriptedDialogs dialogs;
  std::unique_ptr<testing::FakeEngine> engine = std::make_unique<testing::FakeEngine>();
};

TEST_F(GalleryCommandTest, TheButtonRunsTheGalleryCommand) {
  ASSERT_TRUE(has_result_command_handler(ResultCommand::Gallery));
  // The gallery must get exactly the window's matched files, in the same order.
  SearchResultWindow* window = open_ready(numbered_hits(3));
  ASSERT_NE(window->command_button(ResultCommand::Gallery), nullptr);
  window->command_button(ResultCommand::Gallery)->click();
  ASSERT_EQ(galleries().size(), 1u);
  EXPECT_EQ(gallery_paths(galleries()[0]), window->matched_files());
}

// Selected rows are taken in table order, not click order: rows {3, 1} give f0001 then f0003; with
// nothing selected the whole hit list is used.
TEST_F(GalleryCommandTest, SelectedRowsInTableOrderOrElseTheWholeHitList) {
  const struct {
    const char* what;
    std::vector<int> rows;
    std::vector<std::string> paths;
  } cases[] = {
      {"no selection", {}, {"/data/f0000.jpg", "/data/f0001.jpg", "/data/f0002.jpg", "/data/f0003.jpg"}},
      {"one row is enough", {2}, {"/data/f0002.jpg"}},
      {"several rows", {3, 1}, {"/data/f0001.jpg", "/data/f0003.jpg"}},
  };
  for (const auto& c : cases) {
    SearchResultWindow* window = open_ready(numbered_hits(4));
    finish_fill(window);
    select_rows(window, c.rows);
    window->run_command(ResultCommand::Gallery);
    const auto opened = galleries();
    ASSERT_EQ(opened.size(), 1u) << c.what;
    EXPECT_EQ(gallery_paths(opened[0]), c.paths) << c.what;
    EXPECT_TRUE(dialogs.calls.empty()) << c.what;
    // Closed so that the next case's galleries() finds only the gallery that case opened.
    opened[0]->close();
  }
}

// An empty hit list raises one information box and no gallery.
TEST_F(GalleryCommandTest, NothingToShowGetsTheInformationBox) {
  SearchResultWindow* window = open_ready(HitList{});
  window->run_command(ResultCommand::Gallery);
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("information"));
  EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("情報"));
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("表示するファイルがありません。"));
  EXPECT_TRUE(galleries().empty());
}

// The question starts at exactly 100 files: 99 opens silently; at 100 a "no" opens nothing and a
// "yes" opens a gallery holding every file, as it does at 250.
TEST_F(GalleryCommandTest, AHundredFilesOrMoreAskFirst) {
  const struct {
    int files;
    std::optional<bool> answer;
    bool opens;
  } cases[] = {{99, std::nullopt, true}, {100, false, false}, {100, true, true}, {250, true, true}};
  for (const auto& c : cases) {
    dialogs.calls.clear();
    // The answer is queued before the command runs, because the yes/no dialog takes it while the
    // command is running.
    if (c.answer) dialogs.yes_no_answers.push_back(*c.answer);
    SearchResultWindow* window = open_ready(numbered_hits(c.files));
    window->run_command(ResultCommand::Gallery);
    if (c.answer) {
      ASSERT_EQ(dialogs.calls.size(), 1u) << c.files;
      EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("yes_no"));
      EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("確認"));
      EXPECT_EQ(dialogs.calls[0].text,
                QStringLiteral("対象ファイルが %1 件あります。\nギャラリー作成には時間がかかりますが、実行しますか？")
                    .arg(c.files));
    } else {
      EXPECT_TRUE(dialogs.calls.empty()) << c.files;
    }
    const auto opened = galleries();
    ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << c.files;
    if (c.opens) {
      EXPECT_EQ(opened[0]->file_count(), std::size_t(c.files));
      opened[0]->close();
    }
  }
}

TEST_F(GalleryCommandTest, TheGalleryBelongsToTheMainWindowAndOutlivesTheResultWindow) {
  QWidget master;
  HitList hits = numbered_hits(5);
  auto* window = new SearchResultWindow(&master, hits.files, hits.infos, QString("Unknown(FastMode)"), 1.0);
  // Waits until the title shows the hit count, which is taken here as the sign that the window has
  // filled.
  ASSERT_TRUE(testing::pump_until([window] { return window->windowTitle().contains(" hits)"); }, false));
  window->run_command(ResultCommand::Gallery);
  ASSERT_EQ(galleries().size(), 1u);
  QPointer<GalleryWindow> gallery = galleries()[0];
  // The gallery gets the result window's parent, not the result window itself, so deleting the
  // window leaves the gallery standing.
  EXPECT_EQ(gallery->parentWidget(), &master);
  // A known baseline of one refresh with the metadata read, so the sort's refresh can be counted
  // as the second.
  ASSERT_TRUE(testing::settle_until([&] { return gallery->refresh_count() == 1 && gallery->items_read(); }));

  window->on_close();
  delete window;
  ASSERT_TRUE(gallery);
  EXPECT_TRUE(gallery->isVisible());
  gallery->sort_button(GallerySortKey::Size)->click();
  ASSERT_TRUE(testing::settle());
  EXPECT_EQ(gallery->refresh_count(), 2);
  EXPECT_EQ(gallery->items().size(), 5u);
  // The last tile still has its pixmap after the sort, so the loaded thumbnails outlive the result
  // window.
  EXPECT_FALSE(gallery->tile_view()->tile_pixmap(4).isNull());
  gallery->close();
}

}  // namespace
}  // namespace tandrel
