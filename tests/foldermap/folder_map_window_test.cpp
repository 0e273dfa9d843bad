// The map window: its look, the drawing on screen, zoom, pointer and clicks, and the image export
// driven through scripted dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <cmath>
#include <mutex>
#include <thread>

#include "core/capabilities.h"
#include "core/task_queue.h"
#include "foldermap/folder_map_canvas.h"
#include "foldermap/folder_map_export.h"
#include "foldermap/folder_map_opener.h"
#include "foldermap/folder_map_window.h"
#include "foldermap/map_fixtures.h"
#include "platform/qt_printers.h"
#include "support/scripted_dialogs.h"
#include "ui/window_placement.h"

namespace tandrel {
namespace {

using testing::colour_at;
using testing::hits_for;
using testing::read_png;
using testing::ScriptedDialogs;

// Records what the map would have opened; called from the main thread and export workers.
class RecordingOpener {
 public:
  // Installs a process-wide opener in place of the real one, so each open the map performs is only
  // appended to opened_; the lambda returns true as if opening had worked.
  RecordingOpener() {
    set_folder_map_opener([this](const std::string& path) {
      const std::lock_guard lock(mutex_);
      opened_.push_back(path);
      return true;
    });
  }
  // Clears the global opener so that nothing calls into this object after it is destroyed.
  ~RecordingOpener() { set_folder_map_opener({}); }
  // Returns a copy taken under the lock, since export workers may still append while a test reads.
  std::vector<std::string> opened() const {
    const std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// Spins the UI loop until done() holds, or returns false once limit_ms has passed. Each pass runs
// queued UI tasks and posted Qt events, then sleeps 2 ms before polling again.
bool pump_until(const std::function<bool()>& done, int limit_ms = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit_ms) return false;
    process_ui_tasks();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class FolderMapWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Exports hold their own layout; wait for them so that no worker outlives the test.
    EXPECT_TRUE(pump_until([] { return running_map_exports() == 0; }));
    // Runs whatever the finished exports left for the UI thread before the windows are closed.
    process_ui_tasks();
    // Map windows delete themselves on close; the deferred deletions are then flushed so that none
    // survives into the next test.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<FolderMapWindow*>(widget)) widget->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A map window at its full size even where the test screen is smaller.
  FolderMapWindow* open(const std::vector<std::string>& hits) {
    // Each call creates a new window; nullptr comes back for an empty hit list, which the tests
    // check before use.
    FolderMapWindow* window = open_folder_map(nullptr, hits);
    if (window) {
      // Forced to 1100 x 850 so the screen pixel positions checked in the tests do not depend on
      // the test screen's size; processEvents applies the resize before anything is measured.
      window->resize(1100, 850);
      QCoreApplication::processEvents();
    }
    return window;
  }

  static void move_to(FolderMapCanvas* canvas, QPointF point) {
    // A hover move with no button held, sent straight to the viewport, which is where the canvas
    // sets the cursor shape.
    QMouseEvent event(QEvent::MouseMove, point, canvas->viewport()->mapToGlobal(point),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &event);
  }

  static void click(FolderMapCanvas* canvas, QPointF point, Qt::MouseButton button = Qt::LeftButton) {
    // Press, then release at the same point; the buttons state holds the button during the press
    // and none after the release, as in a real click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, point, canvas->viewport()->mapToGlobal(point), button,
                        type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(canvas->viewport(), &event);
    }
  }

  std::string file(const char* name) const {
    // Converts the temporary folder path to the local file name encoding, so the string matches
    // what the export writes and what read_png opens.
    return QFile::encodeName(dir_.filePath(QString::fromUtf8(name))).toStdString();
  }

  QTemporaryDir dir_;
  RecordingOpener opener_;
};

// With no hits the map neither opens a window nor shows any dialog.
TEST_F(FolderMapWindowTest, AnEmptyListOpensNothingAndSaysNothing) {
  ScriptedDialogs dialogs;
  const auto before = QApplication::topLevelWidgets().size();
  EXPECT_EQ(open_folder_map(nullptr, {}), nullptr);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(FolderMapWindowTest, WindowToolbarAndCanvas) {
  FolderMapWindow* window = open_folder_map(nullptr, {"/Users/a/Docs/one.txt"});
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "PRO Folder Map");
  EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_FALSE(window->isModal());
  // 1100 x 850 where the screen has room, cut to the screen (less its frame) where it has not.
  const QRect available = available_screen_geometry(window);
  const QSize most(std::min(1100, available.width()), std::min(850, available.height()));
  EXPECT_LE(window->width(), most.width());
  EXPECT_LE(window->height(), most.height());
  EXPECT_GE(window->width(), most.width() - 60);
  EXPECT_GE(window->height(), most.height() - 60);
  // Set to the full size so the toolbar checks below see the same layout on any screen.
  window->resize(1100, 850);
  QCoreApplication::processEvents();

  EXPECT_EQ(window->zoom_in_button()->text(), " ＋ 拡大 ");
  EXPECT_EQ(window->zoom_out_button()->text(), " － 縮小 ");
  EXPECT_EQ(window->reset_button()->text(), " RESET ");
  EXPECT_EQ(window->save_button()->text(), "📸 画像として保存");
  // Left to right: the label, the three zoom buttons, the save button.
  const auto labels = window->toolbar()->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), " ZOOM: ");
  EXPECT_LT(labels[0]->x(), window->zoom_in_button()->x());
  // Gaps are measured from geometry().right() + 1, because QRect::right() is the last pixel
  // inside: 2 pixels between the zoom buttons and 20 before the save button.
  EXPECT_EQ(window->zoom_out_button()->x() - window->zoom_in_button()->geometry().right() - 1, 2);
  EXPECT_EQ(window->reset_button()->x() - window->zoom_out_button()->geometry().right() - 1, 2);
  EXPECT_EQ(window->save_button()->x() - window->reset_button()->geometry().right() - 1, 20);
  // One height for the three zoom buttons, whatever font draws their text.
  EXPECT_EQ(window->reset_button()->height(), window->zoom_in_button()->height());
  EXPECT_EQ(window->zoom_out_button()->height(), window->zoom_in_button()->height());
  EXPECT_EQ(window->toolbar()->y(), 0);
  EXPECT_EQ(window->toolbar()->width(), window->width());

  FolderMapCanvas* canvas = window->canvas();
  // name() gives lowercase hex, hence toUpper before the comparison.
  EXPECT_EQ(canvas->backgroundBrush().color().name().toUpper(), "#0F0F0F");
  EXPECT_EQ(canvas->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(canvas->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(canvas->frameShape(), QFrame::NoFrame);
  // The canvas fills the window from just below the toolbar down to the bottom edge.
  EXPECT_EQ(canvas->geometry().top(), window->toolbar()->geometry().bottom() + 1);
  EXPECT_EQ(canvas->geometry().bottom(), window->height() - 1);
}

TEST_F(FolderMapWindowTest, TheDrawingStartsAtTheTopLeftCorner) {
  FolderMapWindow* window = open({"/Users/a/Docs/one.txt"});
  ASSERT_NE(window, nullptr);
  FolderMapCanvas* canvas = window->canvas();
  // Boxes at x = 50, 290, 530, 770 and y = 30, 110, 190, 270; the margins do not show.
  EXPECT_EQ(canvas->scroll_region().topLeft(), QPointF(50, 30));
  // In drawing coordinates a box sits at x = 50 + 240 × level and y = 30 + 80 × row; with the
  // scroll region starting at (50, 30), row 3 shows at (720, 240) with a size of 200 x 50.
  for (std::size_t row = 0; row < 4; ++row) {
    EXPECT_EQ(canvas->box_on_screen(row),
              QRectF(240.0 * double(row), 80.0 * double(row), 200, 50)) << row;
  }
  // (5, 5) lies inside the root box at 0..200 × 0..50 and (725, 245) inside row 3's box at
  // 720..920 × 240..290. (100, 65) is at the root's middle, between its bottom at 50 and row 1 at
  // 80, and (210, 105) is in the 40-pixel gap after the root column, at row 1's middle height.
  const QImage shot = canvas->viewport()->grab().toImage();
  EXPECT_EQ(colour_at(shot, 5, 5), "#444444");           // the root's box
  EXPECT_EQ(colour_at(shot, 725, 245), "#2C3E50");       // the highlighted box
  EXPECT_EQ(colour_at(shot, 100, 65), "#444444");        // line down from the root
  EXPECT_EQ(colour_at(shot, 210, 105), "#444444");       // line across to /Users
  EXPECT_EQ(colour_at(shot, 600, 20), "#0F0F0F");
  // Searches the highlighted box for any pixel lighter than 180 rather than testing one fixed
  // pixel, since where the glyphs fall depends on the font.
  bool white = false;
  for (int x = 760; x < 880 && !white; ++x) {
    for (int y = 245; y < 285 && !white; ++y) white = shot.pixelColor(x, y).lightness() > 180;
  }
  EXPECT_TRUE(white) << "the label of the highlighted box";
}

TEST_F(FolderMapWindowTest, ZoomMovesPositionsButNotLabelSizes) {
  FolderMapWindow* window = open({"/Users/a/Docs/one.txt"});
  ASSERT_NE(window, nullptr);
  FolderMapCanvas* canvas = window->canvas();
  // Row 3's label is measured before zooming to check that zoom leaves label size alone.
  const QSizeF label = canvas->label_size(3);
  std::vector<QRectF> first;
  for (std::size_t row = 0; row < 4; ++row) first.push_back(canvas->box_on_screen(row));

  window->zoom_in_button()->click();
  // One zoom in multiplies by 1.2: row 3's left edge moves from 720 to 864 and its width from 200
  // to 240, while its label keeps its size and stays centred on the box.
  EXPECT_DOUBLE_EQ(window->current_zoom(), 1.2);
  EXPECT_NEAR(canvas->box_on_screen(3).left(), 720 * 1.2, 1e-6);
  EXPECT_NEAR(canvas->box_on_screen(3).width(), 240, 1e-6);
  EXPECT_EQ(canvas->label_size(3), label);
  EXPECT_NEAR(canvas->label_on_screen(3).center().x(), canvas->box_on_screen(3).center().x(), 1e-6);

  window->zoom_in_button()->click();
  window->zoom_in_button()->click();
  window->reset_button()->click();
  EXPECT_EQ(window->current_zoom(), 1.0);
  // Every box is back at its first canvas position (the scroll position may differ, as it is
  // only kept inside the drawing).
  for (std::size_t row = 0; row < 4; ++row) {
    // box_x and box_y give drawing coordinates; after the reset the view transform must map them
    // to themselves, which is checked instead of screen positions because the scroll may have
    // moved.
    const QRectF box(FolderMapLayout::box_x(window->layout().level(row)), FolderMapLayout::box_y(row),
                     200, 50);
    const QRectF now = canvas->transform().mapRect(box);
    EXPECT_NEAR(now.left(), box.left(), 1e-9) << row;
    EXPECT_NEAR(now.top(), box.top(), 1e-9) << row;
    EXPECT_NEAR(now.width(), 200, 1e-9) << row;
  }
  EXPECT_EQ(canvas->label_size(3), label);

  // 1.2 followed by one zoom out gives 0.96, so the zoom-out step is 0.8 and row 3's width becomes
  // 200 × 0.96 = 192.
  window->zoom_in_button()->click();
  window->zoom_out_button()->click();
  EXPECT_DOUBLE_EQ(window->current_zoom(), 0.96);
  EXPECT_NEAR(canvas->box_on_screen(3).width(), 192, 1e-6);
}

TEST_F(FolderMapWindowTest, ZoomingOutLetsLabelsOverflowIntoTheScrollRegion) {
  const std::string name = "a folder name much wider than its own box";
  FolderMapWindow* window = open({"/" + name + "/x.jpg"});
  ASSERT_NE(window, nullptr);
  FolderMapCanvas* canvas = window->canvas();
  // Row 1 holds the long folder; at zoom 1 its label is already wider than the 200-pixel box.
  const double width = canvas->label_size(1).width();
  ASSERT_GT(width, 200);
  for (int i = 0; i < 6; ++i) window->change_zoom(0.8);
  // 0.8 to the sixth power is about 0.262.
  const double z = std::pow(0.8, 6);
  // The label keeps its screen width around the box's middle; the region grows to hold it.
  const double middle = 290 + 100;
  // On screen the label stays width pixels, which is width / z in drawing units, half of it on
  // each side of the middle; the check allows 5 % of that.
  EXPECT_NEAR(canvas->scroll_region().right(), middle + width / (2 * z), width * 0.05 / z);
  // width / (2z) is over 381, so the label's left end passes 390 − 381 = 9, which is left of the
  // root box's 50.
  EXPECT_LT(canvas->scroll_region().left(), 50);
}

TEST_F(FolderMapWindowTest, PointerAndClicksOnBoxesAndLabels) {
  const std::string name = "a folder name much wider than its own box";
  FolderMapWindow* window = open({"/Users/a/Docs/one.txt", "/" + name + "/x.jpg"});
  ASSERT_NE(window, nullptr);
  FolderMapCanvas* canvas = window->canvas();
  QWidget* viewport = canvas->viewport();
  // Rows: / , /Users, /Users/a, /Users/a/Docs, /a folder...
  move_to(canvas, canvas->box_on_screen(3).center());
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  // A point 30 pixels right of the box and 5 above it is empty background, so the cursor goes back
  // to an arrow.
  move_to(canvas, QPointF(canvas->box_on_screen(3).right() + 30, canvas->box_on_screen(3).top() - 5));
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);

  // A click near the corner still opens the box. The right click that follows opens nothing, so
  // only two paths are recorded.
  click(canvas, canvas->box_on_screen(3).topLeft() + QPointF(3, 3));
  click(canvas, canvas->box_on_screen(0).center(), Qt::RightButton);
  click(canvas, canvas->box_on_screen(0).center());
  EXPECT_EQ(opener_.opened(), (std::vector<std::string>{"/Users/a/Docs", "/"}));

  // Zoomed out, the long label reaches beyond its box; there it reacts like the box.
  window->change_zoom(0.5);
  const QRectF label = canvas->label_on_screen(4);
  const QRectF box = canvas->box_on_screen(4);
  ASSERT_LT(label.left(), box.left() - 10);
  // A point 4 pixels inside the label's left end, outside the box.
  const QPointF outside_box(label.left() + 4, label.center().y());
  move_to(canvas, outside_box);
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  click(canvas, outside_box);
  EXPECT_EQ(opener_.opened().back(), "/" + name);
}

TEST_F(FolderMapWindowTest, RelativeAndUnreadableNamesOpenTheRightFolder) {
  const std::string latin = "/data/caf\xE9";
  FolderMapWindow* window = open({"notes.txt", "sub//dir/./a.txt", latin + "/b.jpg"});
  ASSERT_NE(window, nullptr);
  FolderMapCanvas* canvas = window->canvas();
  const FolderMapLayout& layout = window->layout();
  std::vector<std::string> expected;
  // Clicks every row at its box's corner; the opener must receive each row's open_path in row
  // order.
  for (std::size_t row = 0; row < layout.rows(); ++row) {
    click(canvas, canvas->box_on_screen(row).topLeft() + QPointF(2, 2));
    expected.push_back(layout.model().open_path(layout.folder(row)));
  }
  EXPECT_EQ(opener_.opened(), expected);
  EXPECT_EQ(expected.front(), ".");  // the working folder at the top of the relative tree
  // "sub//dir/./a.txt" normalises to "sub/dir", and the folder whose name is not UTF-8 is opened
  // by its original bytes.
  EXPECT_NE(std::find(expected.begin(), expected.end(), "sub/dir"), expected.end());
  EXPECT_NE(std::find(expected.begin(), expected.end(), latin), expected.end());
  for (std::size_t row = 0; row < layout.rows(); ++row) {
    // Every folder, including the bare working folder and the one with the odd byte, has a
    // non-empty label.
    EXPECT_FALSE(layout.model().label(layout.folder(row)).isEmpty()) << row;
  }
}

TEST_F(FolderMapWindowTest, OwnedByItsOwnerAndAsManyAsWanted) {
  QWidget owner;
  // The window is owned by owner yet is still a top-level window; a second call with the same hits
  // makes a new window instead of reusing the first.
  FolderMapWindow* window = open_folder_map(&owner, {"/a/b.txt"});
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), &owner);
  EXPECT_TRUE(window->isWindow());
  FolderMapWindow* second = open_folder_map(&owner, {"/a/b.txt"});
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, window);
}

// --- Export --------------------------------------------------------------------------------

class FolderMapExportTest : public FolderMapWindowTest {
 protected:
  // Runs the export of `window` and waits for its worker and its message.
  void save(FolderMapWindow* window) {
    // The click runs the dialogs at once. The loop then waits for the worker, and process_ui_tasks
    // lets the closing message reach the scripted dialogs.
    window->save_button()->click();
    ASSERT_TRUE(pump_until([] { return running_map_exports() == 0; }));
    process_ui_tasks();
  }
  // Scripted answers are used up in order, and calls records every dialog shown with its kind,
  // title, text and extra.
  ScriptedDialogs dialogs_;
};

TEST_F(FolderMapExportTest, ASmallMapIsSavedWithoutAQuestionAndOpened) {
  FolderMapWindow* window = open({"/Users/a/Docs/one.txt"});
  ASSERT_NE(window, nullptr);
  window->change_zoom(1.2);  // the image ignores the window's zoom
  const std::string out = file("map.png");
  // A four-folder map asks no size question, so the file dialog takes the only scripted answer.
  dialogs_.path_answers.push_back(QString::fromStdString(out));
  save(window);
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_EQ(dialogs_.calls[0].kind, "save_file");
  EXPECT_EQ(dialogs_.calls[0].title, "フォルダマップを画像として保存");
  EXPECT_EQ(dialogs_.calls[0].text, "PNG Image (*.png)");
  EXPECT_EQ(dialogs_.calls[0].extra, ".png");
  EXPECT_EQ(dialogs_.calls[1].kind, "information");
  EXPECT_EQ(dialogs_.calls[1].title, "完了");
  EXPECT_EQ(dialogs_.calls[1].text, "画像を保存しました。\n" + QString::fromStdString(out));
  // 1370 x 450 equals the last box's right edge, 970, plus 400 by its bottom, 320, plus 130. After
  // saving, the image itself is handed to the opener.
  EXPECT_EQ(read_png(out).size(), QSize(1370, 450));
  EXPECT_EQ(opener_.opened(), std::vector<std::string>{out});
}

TEST_F(FolderMapExportTest, ANameWithoutExtensionGetsPng) {
  FolderMapWindow* window = open({"/a/b.txt"});
  ASSERT_NE(window, nullptr);
  // The name has no extension, so ".png" is added and no file named plain is left; 890 x 290 below
  // is 490 + 400 by 160 + 130 for two boxes.
  dialogs_.path_answers.push_back(QString::fromStdString(file("plain")));
  save(window);
  EXPECT_EQ(read_png(file("plain.png")).size(), QSize(890, 290));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(file("plain"))));
}

TEST_F(FolderMapExportTest, CancelAnywhereWritesNothingAndStartsNoWorker) {
  using A = Dialogs::Answer;
  struct Case {
    std::size_t folders;
    std::optional<A> answer;  // to the size question, if one comes
    QString question_kind;
  };
  // 99 folders bring a plain yes/no/cancel question, 199 bring the warning kind, and 12 bring
  // none. Cancelling either dialog leaves one recorded call and no worker.
  const Case cases[] = {
      {99, A::Cancel, "yes_no_cancel"},
      {199, A::Cancel, "yes_no_cancel_error"},
      {12, std::nullopt, ""},  // no question; the file dialog is cancelled
  };
  for (const auto& c : cases) {
    dialogs_.calls.clear();
    FolderMapWindow* window = open(hits_for(c.folders, 2));
    ASSERT_NE(window, nullptr);
    if (c.answer) {
      dialogs_.yes_no_cancel_answers.push_back(*c.answer);
    } else {
      dialogs_.path_answers.push_back(std::nullopt);
    }
    window->save_button()->click();
    // Checked right after the click: a cancel must not have started an export.
    EXPECT_EQ(running_map_exports(), 0);
    ASSERT_EQ(dialogs_.calls.size(), 1u) << c.folders;
    EXPECT_EQ(dialogs_.calls[0].kind, c.answer ? c.question_kind : QString("save_file"));
    window->close();
  }
  // Deletes the closed windows before checking that the folder is still empty and nothing was
  // opened.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
  EXPECT_TRUE(opener_.opened().empty());
}

TEST_F(FolderMapExportTest, TheAnswersPickTheScale) {
  using A = Dialogs::Answer;
  struct Case {
    std::size_t folders;
    int deepest;
    A answer;
    QString kind;
    QSize size;
  };
  // For 99 folders, "Yes" gives exactly half of "No" in each dimension (445 = 890 / 2, 4025 = 8050
  // / 2); for 200 folders, both answers give images about 8000 pixels tall.
  const Case cases[] = {
      {200, 6, A::Yes, "yes_no_cancel_error", {1036, 8000}},
      {200, 6, A::No, "yes_no_cancel_error", {1045, 8065}},
      {99, 1, A::Yes, "yes_no_cancel", {445, 4025}},
      {99, 1, A::No, "yes_no_cancel", {890, 8050}},
  };
  int n = 0;
  for (const auto& c : cases) {
    dialogs_.calls.clear();
    FolderMapWindow* window = open(hits_for(c.folders, c.deepest));
    ASSERT_NE(window, nullptr);
    const std::string out = file(("scaled" + std::to_string(n++) + ".png").c_str());
    dialogs_.yes_no_cancel_answers.push_back(c.answer);
    dialogs_.path_answers.push_back(QString::fromStdString(out));
    save(window);
    // Three calls: the size question, the file dialog and the closing message.
    ASSERT_EQ(dialogs_.calls.size(), 3u);
    EXPECT_EQ(dialogs_.calls[0].kind, c.kind);
    EXPECT_EQ(dialogs_.calls[2].title, "完了");
    EXPECT_EQ(read_png(out).size(), c.size) << c.folders;
    window->close();
  }
}

TEST_F(FolderMapExportTest, AnUnwritableTargetGivesTheErrorBoxAndOpensNothing) {
  FolderMapWindow* window = open({"/a/b.txt"});
  ASSERT_NE(window, nullptr);
  // The parent folders do not exist, so writing fails; the error box follows the file dialog, and
  // nothing is opened or left behind.
  dialogs_.path_answers.push_back(QString::fromStdString(file("missing/folder/map.png")));
  save(window);
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_EQ(dialogs_.calls[1].kind, "error");
  EXPECT_EQ(dialogs_.calls[1].title, "エラー");
  EXPECT_TRUE(dialogs_.calls[1].text.startsWith("画像の生成中にエラーが発生しました:\n"))
      << dialogs_.calls[1].text.toStdString();
  // The message must carry text past its fixed first line.
  EXPECT_GT(dialogs_.calls[1].text.size(), QString("画像の生成中にエラーが発生しました:\n").size());
  EXPECT_TRUE(opener_.opened().empty());
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(FolderMapExportTest, AnEmptyMapHasNothingToSave) {
  // Called directly with an empty layout, it answers with an information box and starts no worker.
  save_map_as_image(nullptr, testing::layout_of({}));
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(dialogs_.calls[0].kind, "information");
  EXPECT_EQ(dialogs_.calls[0].title, "情報");
  EXPECT_EQ(dialogs_.calls[0].text, "保存するマップがありません。");
  EXPECT_EQ(running_map_exports(), 0);
}

TEST_F(FolderMapExportTest, WithoutImageSupportTheButtonOnlyExplains) {
  // Image support is switched off just for the click and restored before the checks, so a failing
  // assertion cannot leave it off for later tests.
  capabilities().image_support = false;
  FolderMapWindow* window = open({"/a/b.txt"});
  ASSERT_NE(window, nullptr);
  window->save_button()->click();
  capabilities().image_support = true;
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(dialogs_.calls[0].kind, "error");
  EXPECT_EQ(dialogs_.calls[0].title, "エラー");
  EXPECT_EQ(running_map_exports(), 0);
}

TEST_F(FolderMapExportTest, ClosingTheWindowLetsATallExportFinish) {
  // 830 folders: the danger box; "いいえ" halves to 445 x 33,265 pixels, taller than 32,767.
  QPointer<FolderMapWindow> window = open(hits_for(830, 1));
  ASSERT_TRUE(window);
  const std::string out = file("tall.png");
  dialogs_.yes_no_cancel_answers.push_back(Dialogs::Answer::No);
  dialogs_.path_answers.push_back(QString::fromStdString(out));
  // The window is closed and deleted right after the export starts; the QPointer turning null
  // proves the window is gone while the worker keeps running.
  window->save_button()->click();
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
  ASSERT_TRUE(pump_until([] { return running_map_exports() == 0; }));
  process_ui_tasks();
  ASSERT_EQ(dialogs_.calls.size(), 3u);
  EXPECT_EQ(dialogs_.calls[2].title, "完了");
  const QImage image = read_png(out);
  ASSERT_EQ(image.size(), QSize(445, 33265));
  // The image is at half scale: row 829 sits at 30 + 80 × 829 = 66,350, which halves to 33,175.
  const int y = (30 + 80 * 829) / 2;  // the last box's top
  // x = 145 is half of the level-1 box's 290, so this pixel is on the box's left edge, and two
  // pixels further in lies its fill.
  EXPECT_EQ(colour_at(image, 145, y), "#00B0FF");
  EXPECT_EQ(colour_at(image, 147, y + 2), "#2C3E50");
  // Only the image is opened, since the window was already gone.
  EXPECT_EQ(opener_.opened(), std::vector<std::string>{out});
}

}  // namespace
}  // namespace tandrel
