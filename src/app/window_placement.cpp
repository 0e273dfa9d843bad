/*
 * Window sizing and placement on the screen a window is on, using the geometry helpers with a real
 * or estimated frame size.
 */
#include "app/window_placement.h"

#include "app/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tandrel {

// The screen of the first visible widget up the parent chain, else the primary screen, else a
// fixed 1280x720 area when there is no screen at all.
QRect available_screen_geometry(const QWidget* window) {
  const QScreen* screen = nullptr;
  for (const QWidget* w = window; w && !screen; w = w->parentWidget())
    if (w->isVisible()) screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
}

// A shown window gives its real frame; an unshown one gets an estimate with no side borders and a
// title bar at least 24 pixels high.
QSize window_frame_size(const QWidget* window) {
  if (window->isVisible() && window->frameGeometry() != window->geometry())
    return window->frameGeometry().size() - window->size();
  return QSize(0, std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window),
                           24));
}

void resize_to_fit_screen(QWidget* window, const QSize& wanted) {
  window->resize(fit_within(wanted, available_screen_geometry(window), window_frame_size(window)));
}

void place_beside(QWidget* window, const QWidget* anchor) {
  const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
  // The size is raised to the size hint because a window that was never shown may not have its
  // final size yet.
  const QSize outer = window->size().expandedTo(window->sizeHint()) + window_frame_size(window);
  window->move(keep_within(below, outer, available_screen_geometry(anchor)));
}

}  // namespace tandrel
