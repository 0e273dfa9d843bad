// The tile area's drawing: grey squares, thumbnails in place, the background between them, and
// the hand over tiles only.

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "gallery/gallery_tile_view.h"
#include "gallery_fixture.h"

namespace tandrel {
namespace {

// Fills the whole pixmap with one colour, so a probe can compare exact pixel values against it.
QPixmap solid(QSize size, QColor colour) {
  QPixmap pixmap(size);
  pixmap.fill(colour);
  return pixmap;
}

TEST(GalleryTileView, PaintsGreySquaresAndThumbnailsWhereTheGridPlacesThem) {
  GalleryTileView view;
  view.resize(400, 300);
  view.show();
  // Five tiles of 100 in three columns: cells start 7 pixels in and repeat every 114 (100 plus a
  // 14 gap), so column two begins at x 121. The red 100 x 40 thumbnail is centred in its 100-high
  // cell, so it spans y 37 to 76.
  view.reset_tiles(5, 100, 3);
  view.show_tile(1, solid({100, 40}, Qt::red));
  const QImage shot = view.viewport()->grab().toImage();
  const QColor background{QLatin1String(CLR_BG)};
  const QColor grey{QLatin1String(GALLERY_TILE_GREY)};
  const struct {
    QPoint at;
    QColor colour;
  } probes[] = {
      {{7, 7}, grey},            {{106, 106}, grey},         {{3, 3}, background},
      {{110, 50}, background},   {{121, 37}, Qt::red},       {{220, 76}, Qt::red},
      {{121, 36}, background},   {{121, 77}, background},    {{7, 121}, grey},
      {{235, 121}, background},  // the sixth cell has no tile
  };
  for (const auto& probe : probes)
    EXPECT_EQ(shot.pixelColor(probe.at), probe.colour) << probe.at.x() << "," << probe.at.y();
  EXPECT_GE(view.paint_count(), 1);
}

TEST(GalleryTileView, OnlyTilesShowAHand) {
  GalleryTileView view;
  view.resize(400, 300);
  view.show();
  // With only two tiles, (3, 50) lies in the margin and (250, 50) in the empty third cell.
  view.reset_tiles(2, 100, 3);
  // Sends a buttonless move straight to the viewport and returns the cursor shape the view set in
  // answer.
  const auto move_to = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &event);
    return view.viewport()->cursor().shape();
  };
  EXPECT_EQ(move_to({50, 50}), Qt::PointingHandCursor);
  EXPECT_EQ(move_to({3, 50}), Qt::ArrowCursor);
  EXPECT_EQ(move_to({250, 50}), Qt::ArrowCursor);
}

TEST(GalleryTileView, ScrollingRangeFollowsTheGrid) {
  GalleryTileView view;
  view.resize(300, 200);
  view.show();
  view.reset_tiles(30, 100, 2);  // 15 rows of 114
  const int visible = view.viewport()->height();
  // The range is the grid's height less the viewport's height: 15 rows of 114 while every tile is
  // still a grey square.
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 15 * 114 - visible);
  for (std::size_t i = 0; i < 30; ++i) view.show_tile(i, solid({100, 50}, Qt::green));
  // Once every thumbnail is 50 high, each row shrinks to 50 plus the 14 gap, which is 64.
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 15 * 64 - visible);
  view.scroll_units(1000);
  EXPECT_EQ(view.scroll_position(), view.verticalScrollBar()->maximum());
  view.scroll_units(-3);
  EXPECT_EQ(view.scroll_position(), view.verticalScrollBar()->maximum() - 3 * view.scroll_unit());
  // Emptying the grid clears the scroll range and frees every tile's pixels.
  view.reset_tiles(0, 100, 2);
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.pixel_bytes(), 0u);
}

}  // namespace
}  // namespace tandrel
