// Result windows open at 1500x750 cut to the screen, each one title bar right of and below the
// one before, whole on the screen and shown; where the screen has room, cascaded windows keep
// their size and move instead.

#include "app/main_window.h"
#include "results/result_window_factory.h"
#include "search/window_registry.h"
#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace tandrel {
namespace {

TEST(ResultWindowPlacement, CutToTheScreenAndCascaded) {
  MainWindow master;
  master.show();
  const QRect screen = available_screen_geometry(&master);
  master.move(screen.topLeft());
  const QSize frame = window_frame_size(&master);
  const int step = frame.height();
  ASSERT_GT(step, 0);

  // One title bar on from `before`; where the screen has room for the whole written width or
  // height, the window keeps it and moves back instead of being cut.
  const auto cascaded = [&](QPoint before) {
    QPoint spot = before + QPoint(step, step);
    if (1500 + frame.width() <= screen.width())
      spot.setX(std::min(spot.x(), screen.left() + screen.width() - frame.width() - 1500));
    if (750 + frame.height() <= screen.height())
      spot.setY(std::min(spot.y(), screen.top() + screen.height() - frame.height() - 750));
    return spot;
  };
  std::vector<QPointer<QWidget>> windows;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto* window = dynamic_cast<QWidget*>(
        open_search_result_window(&master, {}, {}, std::nullopt, std::nullopt));
    ASSERT_TRUE(window);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_LE(window->width(), 1500);
    EXPECT_LE(window->height(), 750);
    // Whole on the screen with its title bar, as far as the window's own minimum allows.
    const QRect outer(window->pos(), window->size() + frame);
    EXPECT_LE(outer.bottom(), screen.bottom());
    if (window->minimumSizeHint().width() + frame.width() + 3 * step <= screen.width())
      EXPECT_LE(outer.right(), screen.right());
    const QPoint expected =
        cascaded(i == 0 ? master.pos() : windows.back()->pos());
    EXPECT_EQ(window->pos(), expected) << "one title bar from the window before";
    windows.push_back(window);
  }
  // Closing the newest lets the next one cascade from the one still open before it.
  const QPoint third = windows[2]->pos();
  windows[3]->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* again = dynamic_cast<QWidget*>(
      open_search_result_window(&master, {}, {}, std::nullopt, std::nullopt));
  EXPECT_EQ(again->pos(), cascaded(third));
  windows.push_back(again);
  for (const QPointer<QWidget>& window : windows)
    if (window) window->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Windows half the screen's size, cascading from a main window right of the screen's middle: each
// keeps its size and moves left to stay on the screen, goes on down one title bar at a time, and
// starts again at the corner once it can go neither right nor down.
TEST(ResultWindowPlacement, CascadedWindowsMoveInsteadOfShrinking) {
  QWidget master;
  master.resize(200, 100);
  master.show();
  const QRect screen = available_screen_geometry(&master);
  master.move(screen.left() + screen.width() * 2 / 3, screen.top());
  QApplication::processEvents();
  const QSize frame = window_frame_size(&master);
  const int step = frame.height();
  const QSize wanted(screen.width() / 2, screen.height() / 2);
  const int right_most = screen.left() + screen.width() - wanted.width() - frame.width();
  const int bottom_most = screen.top() + screen.height() - wanted.height() - frame.height();

  std::vector<std::unique_ptr<QWidget>> windows;
  const QWidget* previous = nullptr;
  bool started_again = false;
  for (int i = 0; i < 40 && !started_again; ++i) {
    SCOPED_TRACE(i);
    auto window = std::make_unique<QWidget>();
    place_cascading(window.get(), previous, &master, wanted);
    EXPECT_EQ(window->size(), wanted);
    const QPoint spot = (previous ? previous->pos() : master.pos()) + QPoint(step, step);
    if (spot.y() > bottom_most) {
      EXPECT_EQ(window->pos(), screen.topLeft()) << "back at the corner";
      started_again = true;
    } else {
      EXPECT_EQ(window->pos(), QPoint(std::min(spot.x(), right_most), spot.y()));
    }
    window->show();
    previous = window.get();
    windows.push_back(std::move(window));
  }
  EXPECT_TRUE(started_again);
}

}  // namespace
}  // namespace tandrel
