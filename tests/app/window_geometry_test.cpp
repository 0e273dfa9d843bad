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

// The written sizes of the cascading windows, and the screens they must work on: 1280x720 and
// 1366x768 as laptops leave them (a top panel), 1920x1080 bare and with a panel, a second screen.
const QSize RESULT_WINDOW(1500, 750);
const QSize GALLERY(1450, 850);
const QRect FULL_HD(0, 0, 1920, 1080);
const QRect FULL_HD_PANEL(0, 32, 1920, 1048);
const QRect SECOND(1920, 0, 1024, 768);
const QSize LEAST(640, 400);

// A window keeps its written size where the screen has room for it, moving left and up from the
// cascade point as needed; only where the screen is smaller is it cut (to the room right of and
// below the cascade point, as long as that is at least LEAST).
TEST(WindowGeometry, CascadeMovesBeforeItCuts) {
  struct Case {
    const char* name;
    QSize wanted;
    QPoint spot;
    QRect available;
    QRect expected;
  };
  const Case cases[] = {
      // Full HD: the first window one title bar from a main window in the middle of the screen.
      {"result beside a centred main window", RESULT_WINDOW, {650, 80}, FULL_HD, QRect(420, 80, 1500, 750)},
      {"gallery beside a centred main window", GALLERY, {650, 80}, FULL_HD, QRect(470, 80, 1450, 850)},
      {"result, cascade goes on down", RESULT_WINDOW, {450, 110}, FULL_HD, QRect(420, 110, 1500, 750)},
      {"result, room to the right", RESULT_WINDOW, {30, 30}, FULL_HD, QRect(30, 30, 1500, 750)},
      {"result at the bottom-most place", RESULT_WINDOW, {420, 300}, FULL_HD, QRect(420, 300, 1500, 750)},
      {"result out of room both ways: corner", RESULT_WINDOW, {450, 330}, FULL_HD, QRect(0, 0, 1500, 750)},
      {"gallery out of room both ways: corner", GALLERY, {500, 230}, FULL_HD, QRect(0, 0, 1450, 850)},
      {"result below a panel", RESULT_WINDOW, {650, 10}, FULL_HD_PANEL, QRect(420, 32, 1500, 750)},
      {"gallery below a panel, moved up", GALLERY, {100, 300}, FULL_HD_PANEL, QRect(100, 200, 1450, 850)},
      // Screens smaller than the written size: cut to the room from the cascade point.
      {"result on 1280x720, too little room across", RESULT_WINDOW, {650, 80}, SMALL,
       QRect(0, 80, 1280, 610)},
      {"result on 1280x720, cascaded", RESULT_WINDOW, {30, 62}, SMALL, QRect(30, 62, 1250, 628)},
      {"result on 1280x720, out of room both ways", RESULT_WINDOW, {700, 400}, SMALL,
       QRect(0, 32, 1280, 658)},
      {"gallery on 1280x720", GALLERY, {650, 80}, SMALL, QRect(0, 80, 1280, 610)},
      {"result on 1366x768", RESULT_WINDOW, {650, 80}, LAPTOP, QRect(650, 80, 716, 658)},
      {"gallery on 1366x768", GALLERY, {30, 62}, LAPTOP, QRect(30, 62, 1336, 676)},
      {"result on 1366x768, out of room both ways", RESULT_WINDOW, {800, 500}, LAPTOP,
       QRect(0, 32, 1366, 706)},
      {"result on a bare 1366x768", RESULT_WINDOW, {30, 30}, QRect(0, 0, 1366, 768),
       QRect(30, 30, 1336, 708)},
      // Narrower but tall enough: cut across only, keeping its height and moving up.
      {"result on a 1280x1024 screen", RESULT_WINDOW, {30, 30}, QRect(0, 0, 1280, 1024),
       QRect(30, 30, 1250, 750)},
      {"result low on a 1280x1024 screen", RESULT_WINDOW, {30, 400}, QRect(0, 0, 1280, 1024),
       QRect(30, 244, 1250, 750)},
      {"spot above the screen", RESULT_WINDOW, {50, -20}, FULL_HD_PANEL, QRect(50, 32, 1500, 750)},
      {"second screen", RESULT_WINDOW, {1950, 30}, SECOND, QRect(1950, 30, 994, 708)},
      {"second screen, room", QSize(600, 400), {1950, 30}, SECOND, QRect(1950, 30, 600, 400)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cascade_geometry(c.spot, c.wanted, TITLE_BAR, c.available, LEAST), c.expected) << c.name;
}

// Cascades of ten windows, each one title bar from the one before, on every screen size: each is
// whole on the screen with its frame, keeps its written size where it fits (else at least LEAST
// across), and never lands exactly on the window before it.
TEST(WindowGeometry, CascadesStayWholeOnEveryScreen) {
  const QRect screens[] = {SMALL, LAPTOP, QRect(0, 0, 1280, 720), QRect(0, 0, 1366, 768), FULL_HD,
                           FULL_HD_PANEL, SECOND};
  const QSize frames[] = {TITLE_BAR, QSize(2, 32)};
  const QSize sizes[] = {RESULT_WINDOW, GALLERY, QSize(1100, 850), QSize(680, 980)};
  for (const QRect& screen : screens)
    for (const QSize& frame : frames)
      for (const QSize& wanted : sizes) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height() << " frame "
                                        << frame.width() << "," << frame.height() << " window "
                                        << wanted.width() << "x" << wanted.height());
        const bool room = wanted.width() + frame.width() <= screen.width() &&
                          wanted.height() + frame.height() <= screen.height();
        QPoint spot = screen.topLeft() + QPoint(screen.width() / 3, 50);
        QRect before;
        for (int i = 0; i < 10; ++i) {
          const QRect placed = cascade_geometry(spot, wanted, frame, screen, LEAST);
          EXPECT_TRUE(screen.contains(QRect(placed.topLeft(), placed.size() + frame))) << i;
          EXPECT_NE(placed.topLeft(), before.topLeft()) << i;
          if (room) EXPECT_EQ(placed.size(), wanted) << i;
          else EXPECT_GE(placed.width(), std::min(LEAST.width(), screen.width() - frame.width())) << i;
          before = placed;
          spot = placed.topLeft() + QPoint(frame.height(), frame.height());
        }
      }
}

}  // namespace
}  // namespace tandrel
