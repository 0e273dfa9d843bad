// Result windows open at 1500x750 cut to the screen, each one title bar right of and below the
// one before, whole on the screen and shown.

#include "app/main_window.h"
#include "results/result_window_factory.h"
#include "search/window_registry.h"
#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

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
    const QPoint expected = (i == 0 ? master.pos() : windows.back()->pos()) + QPoint(step, step);
    EXPECT_EQ(window->pos(), expected) << "one title bar from the window before";
    windows.push_back(window);
  }
  // Closing the newest lets the next one cascade from the one still open before it.
  const QPoint third = windows[2]->pos();
  windows[3]->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* again = dynamic_cast<QWidget*>(
      open_search_result_window(&master, {}, {}, std::nullopt, std::nullopt));
  EXPECT_EQ(again->pos(), third + QPoint(step, step));
  windows.push_back(again);
  for (const QPointer<QWidget>& window : windows)
    if (window) window->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tandrel
