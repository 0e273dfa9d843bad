#include "ui/window_placement.h"

#include "core/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tandrel {

QRect available_screen_geometry(const QWidget* window) {
  const QScreen* screen = nullptr;
  for (const QWidget* w = window; w && !screen; w = w->parentWidget())
    if (w->isVisible()) screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
}

QSize window_frame_size(const QWidget* window) {
  // Platforms without a window manager report no frame or a thin border; a title bar is never
  // less than the style's estimate.
  const int title_bar =
      std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 24);
  if (window->isVisible() && window->frameGeometry() != window->geometry()) {
    const QSize real = window->frameGeometry().size() - window->size();
    return QSize(real.width(), std::max(real.height(), title_bar));
  }
  return QSize(0, title_bar);
}

void resize_to_fit_screen(QWidget* window, const QSize& wanted) {
  window->resize(fit_within(wanted, available_screen_geometry(window), window_frame_size(window)));
}

void place_beside(QWidget* window, const QWidget* anchor) {
  const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
  const QSize outer = window->size().expandedTo(window->sizeHint()) + window_frame_size(window);
  window->move(keep_within(below, outer, available_screen_geometry(anchor)));
}

void place_cascading(QWidget* window, const QWidget* previous, const QWidget* master,
                     const QSize& wanted) {
  // A cascaded window keeps at least this much when the cascade runs out of screen.
  constexpr QSize LEAST(640, 400);
  const QWidget* reference = master ? master : window;
  const QSize frame = window_frame_size(reference);
  const QRect available = available_screen_geometry(reference);
  const int step = frame.height();
  QPoint spot = available.topLeft();
  if (previous) spot = previous->pos() + QPoint(step, step);
  else if (master) spot = master->pos() + QPoint(step, step);
  const QRect placed = cascade_geometry(spot, wanted, frame, available, LEAST);
  window->resize(placed.size());
  window->move(placed.topLeft());
}

}  // namespace tandrel
