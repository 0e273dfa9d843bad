#include "core/window_geometry.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Screens as laptops leave them: 1280x720 and 1366x768 less a 32 px top panel.
const QRect SMALL(0, 32, 1280, 688);
const QRect LAPTOP(0, 32, 1366, 736);
const QSize TITLE_BAR(0, 30);

TEST(WindowGeometry, SizeIsCutToTheScreenWithItsFrame) {
  struct Case {
    QSize wanted;
    QRect available;
    QSize expected;
  };
  const Case cases[] = {
      {{680, 980}, SMALL, {680, 658}},
      {{680, 980}, LAPTOP, {680, 706}},
      {{680, 980}, QRect(0, 0, 1920, 1200), {680, 980}},
      {{1500, 750}, SMALL, {1280, 658}},
      {{1500, 750}, QRect(0, 0, 1920, 1080), {1500, 750}},
      {{1500, 750}, QRect(1920, 0, 1024, 768), {1024, 738}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_within(c.wanted, c.available, TITLE_BAR), c.expected)
        << c.wanted.width() << "x" << c.wanted.height();
}

TEST(WindowGeometry, PositionMovesOnlyAsFarAsTheScreenNeeds) {
  struct Case {
    QPoint wanted;
    QSize outer;
    QRect available;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 100}, {300, 250}, SMALL, {100, 100}},
      {{1200, 100}, {300, 250}, SMALL, {980, 100}},
      {{100, 600}, {300, 250}, SMALL, {100, 470}},
      {{-50, 0}, {300, 250}, SMALL, {0, 32}},
      {{100, 100}, {1500, 800}, SMALL, {0, 32}},  // larger than the screen: top-left stays on it
      {{2000, 100}, {300, 250}, QRect(1920, 0, 1024, 768), {2000, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keep_within(c.wanted, c.outer, c.available), c.expected)
        << c.wanted.x() << "," << c.wanted.y();
}

// A window sized with an estimated title bar, then framed by the window manager: a frame taller
// than the estimate must not push the window's bottom off the screen.
TEST(WindowGeometry, ARealFrameSettlesTheWindowOnTheScreen) {
  const QRect screen(0, 0, 1280, 720);
  struct Case {
    const char* name;
    QPoint placed;
    QSize size;
    QSize frame;
    QRect available;
    QRect expected;
  };
  const Case cases[] = {
      {"frame 2 px taller than the estimate", {0, 0}, {680, 690}, {2, 32}, screen,
       QRect(0, 0, 680, 688)},
      {"placed lower by the window manager", {300, 40}, {680, 650}, {2, 32}, screen,
       QRect(300, 38, 680, 650)},
      {"fits as it is", {100, 10}, {680, 600}, {2, 30}, screen, QRect(100, 10, 680, 600)},
      {"below a panel", {0, 0}, {680, 658}, {0, 31}, SMALL, QRect(0, 32, 680, 657)},
      {"wide window on a narrow screen", {0, 0}, {1500, 600}, {4, 30}, screen,
       QRect(0, 0, 1276, 600)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settle_in_frame(c.placed, c.size, c.frame, c.available), c.expected) << c.name;
}

// Result windows: 1500x750 where it fits, cascading by a title bar from the window before,
// always whole on the screen.
TEST(WindowGeometry, CascadeStaysOnTheScreen) {
  const QSize wanted(1500, 750);
  const QSize least(600, 400);
  struct Case {
    const char* name;
    QPoint spot;
    QRect available;
    QRect expected;
  };
  const Case cases[] = {
      {"room for all of it", {100, 100}, QRect(0, 0, 1920, 1200), QRect(100, 100, 1500, 750)},
      {"cut at the right and bottom", {30, 62}, SMALL, QRect(30, 62, 1250, 628)},
      {"fourth on a small screen", {90, 122}, SMALL, QRect(90, 122, 1190, 568)},
      {"no room left: back to the corner", {700, 400}, SMALL, QRect(0, 32, 1280, 658)},
      {"above the panel", {50, 0}, SMALL, QRect(50, 32, 1230, 658)},
      {"second screen", {1950, 30}, QRect(1920, 0, 1024, 768), QRect(1950, 30, 994, 708)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cascade_geometry(c.spot, wanted, TITLE_BAR, c.available, least), c.expected) << c.name;
}

}  // namespace
}  // namespace tandrel
