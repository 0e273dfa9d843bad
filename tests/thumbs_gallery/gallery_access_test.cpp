// The gallery through a screen reader and the keyboard (Qt's accessibility interface,
// offscreen), and what the window shows: the path label's colour, the preview fitted to its
// pane, bold control-bar buttons, cascading galleries, and pixels only near the view.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

#include "gallery/gallery_accessibility.h"
#include "gallery/gallery_layout.h"
#include "gallery_window_fixture.h"
#include "platform/fake_opener.h"

namespace tandrel {
namespace {

using testing::FakeEngine;
using testing::GalleryTest;
using testing::settle;
using testing::settle_until;

// Checks the gallery window through Qt's accessibility interface and keyboard events, and checks
// what it paints, on windows built by the GalleryTest fixture over a fake thumbnail engine. The
// engine's gate and answer decide when and how each tile finishes loading, and settle() runs the
// event loop until the gallery has nothing left to do. Keys go through press(), which sends a key
// press and then its release straight to the widget with sendEvent, so each key has been handled
// when press() returns. Pixel checks grab a widget into an image and read single pixels from it.
void press(QWidget* widget, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &up);
}

// The answer leaves the third path with a null image, so that tile ends up missing while the other
// two end up shown.
TEST_F(GalleryTest, EveryTileIsAnAccessibleItemNamedAfterItsFileWithItsState) {
  const auto paths = numbered_paths(3);
  engine->set_answer([&](const std::string& path, QSize box) {
    return path == paths[2] ? QImage() : FakeEngine::filled(box);
  });
  // With the gate shut no answer arrives, so every tile is still loading, and busy, when the first
  // checks run.
  engine->shut_gate();
  GalleryWindow* gallery = open_gallery(paths);
  ASSERT_NE(gallery, nullptr);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(gallery->tile_view());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
  // The three tiles, then the tile area's scroll bar.
  ASSERT_EQ(list->childCount(), 4);
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* tile = list->child(i);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->role(), QAccessible::ListItem);
    // The names are expected in a five-digit zero-padded form, so index 2 reads "img00002.jpg".
    EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("img%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(tile->text(QAccessible::Description), QString::fromUtf8(TILE_LOADING_TEXT));
    EXPECT_TRUE(tile->state().busy);
    EXPECT_EQ(tile->parent(), list);
    EXPECT_EQ(list->indexOfChild(tile), i);
  }
  // Opening the gate and settling lets every answer land before the final descriptions and busy
  // states are read.
  engine->open_gate();
  ASSERT_TRUE(settle());
  EXPECT_EQ(list->child(0)->text(QAccessible::Description), QString::fromUtf8(TILE_SHOWN_TEXT));
  EXPECT_EQ(list->child(2)->text(QAccessible::Description), QString::fromUtf8(TILE_MISSING_TEXT));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(list->child(i)->state().busy) << i;
  // A tile is found where it is drawn.
  const QRect second = gallery->tile_view()->tile_viewport_rect(1);
  // The tile rect is in viewport coordinates, but the accessible childAt() and rect() work in
  // global screen coordinates, so its centre is mapped first.
  const QPoint centre = gallery->tile_view()->viewport()->mapToGlobal(second.center());
  EXPECT_EQ(list->childAt(centre.x(), centre.y()), list->child(1));
  EXPECT_EQ(list->child(1)->rect().center(), centre);

  // The size entry carries its label's text.
  QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(gallery->size_entry());
  ASSERT_NE(entry, nullptr);
  // The accessible name comes from the entry's label, so it is compared with the label's text.
  EXPECT_EQ(entry->text(QAccessible::Name), QStringLiteral("ｻｲｽﾞ"));
}

TEST_F(GalleryTest, ArrowsAndPageKeysMoveTheCurrentTileSpacePreviewsEnterOpens) {
  testing::FakeOpener opener;
  ASSERT_TRUE(opener.valid());
  GalleryWindow* gallery = open_gallery(numbered_paths(200));
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  GalleryTileView* view = gallery->tile_view();
  gallery->activateWindow();
  view->setFocus();
  // Only the Tab bit of the focus policy is tested, so any policy that includes Tab focus passes.
  ASSERT_EQ(view->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  const auto columns = std::size_t(view->grid().columns());
  // At least two columns are needed, otherwise Right and Down would reach the same tile and the
  // steps below would prove nothing.
  ASSERT_GE(columns, 2u);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);

  // No tile is current until the first key is pressed.
  EXPECT_FALSE(view->current_tile().has_value());
  press(view, Qt::Key_Right);  // the first key picks the first tile
  EXPECT_EQ(view->current_tile(), 0u);
  press(view, Qt::Key_Right);
  EXPECT_EQ(view->current_tile(), 1u);
  press(view, Qt::Key_Down);
  // Down moves one whole row. With 5 columns the current tile goes 1 to 6, Left then gives 5, and
  // Up gives 0.
  EXPECT_EQ(view->current_tile(), 1 + columns);
  press(view, Qt::Key_Left);
  EXPECT_EQ(view->current_tile(), columns);
  press(view, Qt::Key_Up);
  EXPECT_EQ(view->current_tile(), 0u);
  press(view, Qt::Key_Up);
  press(view, Qt::Key_Left);
  EXPECT_EQ(view->current_tile(), 0u) << "the edges hold";
  // The focus checks run only when the view really holds focus. Selection is checked in either
  // case.
  if (view->hasFocus()) {
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->indexOfChild(list->focusChild()), 0);
    EXPECT_TRUE(list->child(0)->state().focused);
  }
  EXPECT_TRUE(list->child(0)->state().selected);

  press(view, Qt::Key_Right);
  press(view, Qt::Key_Space);
  EXPECT_EQ(gallery->path_label()->text(), QString::fromStdString(gallery->items()[1].path));
  // wait_for_calls(0) expects the opener to have received no call at all.
  EXPECT_TRUE(opener.wait_for_calls(0).empty()) << "Space only previews";
  press(view, Qt::Key_Return);
  const auto calls = opener.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);

  // Moving down past the view scrolls the current tile into it.
  for (int i = 0; i < 20; ++i) press(view, Qt::Key_Down);
  // After twenty rows down the current tile must sit wholly inside the viewport, which the view
  // can only manage by scrolling.
  const QRect current = view->tile_viewport_rect(*view->current_tile());
  EXPECT_GT(view->scroll_position(), 0);
  EXPECT_TRUE(view->viewport()->rect().contains(current)) << current.y();

  // Home, End and the page keys move the current (selected) tile and bring it into view, so that
  // Enter never opens a tile the user cannot see.
  QScrollBar* bar = view->verticalScrollBar();
  const auto in_view = [&] {
    return view->viewport()->rect().contains(view->tile_viewport_rect(*view->current_tile()));
  };
  // One row takes the tile size plus spacing on both sides. For example, a 600-pixel viewport with
  // 120-pixel tiles and 4-pixel spacing gives 600 / 128 = 4 whole rows.
  const auto rows_in_page = view->viewport()->height() / (view->grid().tile_size() + 2 * TILE_SPACING);
  ASSERT_GE(rows_in_page, 1);
  press(view, Qt::Key_Home);
  EXPECT_EQ(view->current_tile(), 0u);
  EXPECT_EQ(view->scroll_position(), 0);
  press(view, Qt::Key_Right);
  press(view, Qt::Key_PageDown);
  const std::size_t paged = *view->current_tile();
  // Starting from tile 1, PageDown keeps the column and lands between rows_in_page and
  // rows_in_page + 1 rows lower.
  EXPECT_EQ(paged % columns, 1u) << "the same column";
  EXPECT_GE(paged / columns, std::size_t(rows_in_page)) << "a screen further down";
  EXPECT_LE(paged / columns, std::size_t(rows_in_page) + 1);
  EXPECT_TRUE(in_view());
  EXPECT_GT(view->scroll_position(), 0);
  press(view, Qt::Key_PageDown);
  EXPECT_GT(*view->current_tile(), paged);
  EXPECT_TRUE(in_view());
  press(view, Qt::Key_PageUp);
  EXPECT_EQ(view->current_tile(), paged);
  EXPECT_TRUE(in_view());
  press(view, Qt::Key_End);
  EXPECT_EQ(view->current_tile(), 199u);
  // End scrolls all the way to the bar's maximum.
  EXPECT_EQ(view->scroll_position(), bar->maximum());
  EXPECT_TRUE(in_view());
  EXPECT_TRUE(list->child(199)->state().selected);
  EXPECT_FALSE(list->child(int(paged))->state().selected);
  press(view, Qt::Key_PageDown);
  EXPECT_EQ(view->current_tile(), 199u) << "the last tile holds";
  // The earlier Enter's call is forgotten, so the single call awaited next can only come from tile
  // 199.
  opener.forget_calls();
  press(view, Qt::Key_Return);
  const auto opened = opener.wait_for_calls(1);
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_FALSE(opened[0].empty());
  // The opened path is the last argument of the call.
  EXPECT_TRUE(opened[0].back().endsWith(QString::fromStdString(gallery->items()[199].path)))
      << "Enter opens the tile in view: " << opened[0].back().toStdString();
  press(view, Qt::Key_Home);
  EXPECT_EQ(view->current_tile(), 0u);
  EXPECT_EQ(view->scroll_position(), 0);
  press(view, Qt::Key_PageUp);
  EXPECT_EQ(view->current_tile(), 0u) << "the first tile holds";
  ASSERT_TRUE(settle());
}

// A name in another encoding is read out as it is shown, not as escaped bytes.
TEST_F(GalleryTest, ANameThatIsNotUtf8IsReadOutAsItsDisplayForm) {
  // The bytes \xe9 and \xff\xfe are not valid UTF-8, while the second name is valid UTF-8.
  GalleryWindow* gallery = open_gallery({"/nowhere/caf\xe9 \xff\xfe.jpg", "/nowhere/\xe5\x86\x99\xe7\x9c\x9f.jpg"});
  ASSERT_NE(gallery, nullptr);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(gallery->tile_view());
  QStringList names;
  for (int i = 0; i < 2; ++i) names << list->child(i)->text(QAccessible::Name);
  // The names are sorted so the check does not depend on the order of the tiles.
  names.sort();
  EXPECT_EQ(names, QStringList({QStringLiteral("caf\uFFFD \uFFFD\uFFFD.jpg"), QStringLiteral("写真.jpg")}));
}

TEST_F(GalleryTest, TheTileAreasScrollBarIsExposedWithItsValue) {
  GalleryWindow* gallery = open_gallery(numbered_paths(300));
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  GalleryTileView* view = gallery->tile_view();
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_GT(bar->maximum(), 0);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  // The list has 300 tile children, followed by the scroll bar as child 300.
  ASSERT_EQ(list->childCount(), 301);
  QAccessibleInterface* scroll = list->child(300);
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->role(), QAccessible::ScrollBar);
  EXPECT_EQ(scroll->object(), bar);
  EXPECT_FALSE(scroll->text(QAccessible::Name).isEmpty());
  EXPECT_EQ(scroll->parent(), list);
  EXPECT_EQ(list->indexOfChild(scroll), 300);
  EXPECT_EQ(list->childAt(scroll->rect().center().x(), scroll->rect().center().y()), scroll);
  QAccessibleValueInterface* value = scroll->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->maximumValue().toInt(), bar->maximum());
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  // Setting the value through the accessibility interface must move the view itself, not just the
  // value that gets reported.
  value->setCurrentValue(bar->maximum() / 2);
  EXPECT_EQ(view->scroll_position(), bar->maximum() / 2);
  EXPECT_EQ(value->currentValue().toInt(), bar->maximum() / 2);
}

TEST_F(GalleryTest, ThePathLabelIsPaintedOnItsOwnColourUnderAnyOwnersStyle) {
  // The main window gives its labels a transparent background through a style sheet, which
  // reaches every window it owns.
  QWidget master;
  // The owner's sheet reaches the gallery's labels because the gallery is owned by this window.
  master.setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
  GalleryWindow* gallery = open_gallery({"/nowhere/a.jpg"}, &master);
  ASSERT_NE(gallery, nullptr);
  gallery->path_label()->setText(QStringLiteral("/nowhere/a.jpg"));
  QCoreApplication::processEvents();
  const QImage shot = gallery->path_label()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The label's right end and its corner must both show the label's own 0x333333 colour, so its
  // background fills the whole label despite the transparent rule.
  EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() / 2), QColor(0x33, 0x33, 0x33));
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(0x33, 0x33, 0x33));
}

TEST_F(GalleryTest, ControlBarButtonsAreBold) {
  GalleryWindow* gallery = open_gallery({"/nowhere/a.jpg"});
  ASSERT_NE(gallery, nullptr);
  for (QPushButton* button : {gallery->refresh_button(), gallery->sort_button(GallerySortKey::Name),
                              gallery->sort_button(GallerySortKey::Mtime), gallery->sort_button(GallerySortKey::Size)})
    EXPECT_TRUE(button->font().bold()) << button->text().toStdString();
}

TEST_F(GalleryTest, TheLargePreviewIsFittedToItsPane) {
  GalleryWindow* gallery = open_gallery({"/nowhere/a.jpg"});
  ASSERT_NE(gallery, nullptr);
  // At 1280 x 720 the pane keeps about 464 pixels for a preview of 500.
  gallery->resize(1280, 690);
  // The splitter gives the preview pane 464 pixels, fewer than the 500-pixel picture below.
  gallery->splitter()->setSizes({812, 464});
  QCoreApplication::processEvents();
  QLabel* preview = gallery->preview_label();
  ASSERT_LT(preview->width(), 500);
  // A red square with a blue rim: cut off, the rim would be missing at the sides.
  QPixmap picture(500, 500);
  picture.fill(Qt::blue);
  {
    QPainter painter(&picture);
    // This leaves a 20-pixel blue rim on every side of the red square.
    painter.fillRect(QRect(20, 20, 460, 460), Qt::red);
  }
  preview->setPixmap(picture);
  const QImage shot = preview->grab().toImage();
  const int y = shot.height() / 2;
  int left = -1, right = -1;
  // The middle row is scanned for the first and last pixel that belongs to the picture, whether
  // blue or red.
  for (int x = 0; x < shot.width(); ++x) {
    if (shot.pixelColor(x, y) == QColor(Qt::blue) || shot.pixelColor(x, y) == QColor(Qt::red)) {
      if (left < 0) left = x;
      right = x;
    }
  }
  ASSERT_GE(left, 0);
  // A scaled picture keeps a thinner rim at both sides. At a width of 464, for example, the rim
  // becomes about 18 pixels, so the pixel after the left edge is still blue. A cropped picture
  // would start in red.
  EXPECT_EQ(shot.pixelColor(left + 1, y), QColor(Qt::blue)) << "the left rim shows";
  EXPECT_EQ(shot.pixelColor(right - 1, y), QColor(Qt::blue)) << "the right rim shows";
  // The visible picture must not be wider than the label.
  EXPECT_LE(right - left + 1, preview->width());
}

TEST_F(GalleryTest, ASecondGalleryCascadesFromTheFirst) {
  QWidget master;
  master.setGeometry(0, 0, 300, 200);
  GalleryWindow* first = open_gallery({"/nowhere/a.jpg"}, &master);
  GalleryWindow* second = open_gallery({"/nowhere/b.jpg"}, &master);
  ASSERT_TRUE(first && second);
  // Both windows share the same owner, so the second one is placed relative to the first.
  const QPoint step = second->pos() - first->pos();
  // One title bar's height (as far as the screen leaves room), never on top of the first.
  EXPECT_GT(step.x(), 0);
  EXPECT_GT(step.y(), 0);
}

TEST_F(GalleryTest, OnlyTilesNearTheViewHoldPixels) {
  GalleryWindow* gallery = open_gallery(numbered_paths(3000));
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  GalleryTileView* view = gallery->tile_view();
  const int screen = view->viewport()->height();
  ASSERT_GT(screen, 0);
  // Returns the number of tiles holding a pixmap, together with the top of the highest such tile
  // and the bottom of the lowest one, in grid coordinates.
  const auto held_rows = [&] {
    int lowest = INT_MAX, highest = INT_MIN;
    std::size_t held = 0;
    for (std::size_t i = 0; i < 3000; ++i) {
      if (view->tile_pixmap(i).isNull()) continue;
      ++held;
      lowest = std::min(lowest, view->grid().tile_rect(i).top());
      highest = std::max(highest, view->grid().tile_rect(i).bottom());
    }
    return std::make_tuple(held, lowest, highest);
  };
  auto [held, lowest, highest] = held_rows();
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, 3000u);
  // At scroll 0 the held tiles must lie within GALLERY_KEEP_SCREENS screens past the visible one,
  // plus a two-tile margin.
  EXPECT_LE(highest, (GALLERY_KEEP_SCREENS + 1) * screen + 2 * view->grid().tile_size());
  // Every tile has its size in the grid whether or not it holds its pixels.
  EXPECT_EQ(view->grid().tile_image_size(2999), QSize(120, 120));

  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  // Repainting the viewport at the bottom makes the visible tiles ask for their pixmaps again
  // before settling.
  view->viewport()->repaint();
  ASSERT_TRUE(settle());
  std::tie(held, lowest, highest) = held_rows();
  const int top = view->scroll_position();
  // The tiles near the top, further than the kept screens above the view, must have given up their
  // pixels.
  EXPECT_GE(lowest, top - GALLERY_KEEP_SCREENS * screen - 2 * view->grid().tile_size()) << "the top let go";
  EXPECT_FALSE(view->tile_pixmap(2999).isNull()) << "the tiles in view came back";
}

}  // namespace
}  // namespace tandrel
