/*
 * Placement arithmetic for top-level windows. fit_within caps a client size and keep_within clamps
 * a frame corner. cascade_geometry works out each axis with place_on_axis, and when both axes have
 * run out it falls back to the top-left corner. settle_in_frame runs the fit and the clamp again
 * once the real frame is known.
 */
#include "core/window_geometry.h"

#include <algorithm>

namespace tandrel {

QSize fit_within(const QSize& wanted, const QRect& available, const QSize& frame) {
  // Each room is held at no less than 1, so a frame as large as the screen still gives a 1-pixel
  // client size rather than zero or a negative one.
  return wanted.boundedTo(QSize(std::max(1, available.width() - frame.width()),
                                std::max(1, available.height() - frame.height())));
}

QPoint keep_within(const QPoint& wanted, const QSize& outer, const QRect& available) {
  // The max is applied after the min, so for a window larger than `available` the left and top
  // edges win over right_most. Example: left 0, width 1000, outer width 1200, wanted x 50:
  // right_most is -200, min gives -200, and max gives 0.
  const int right_most = available.left() + available.width() - outer.width();
  const int bottom_most = available.top() + available.height() - outer.height();
  return QPoint(std::max(available.left(), std::min(wanted.x(), right_most)),
                std::max(available.top(), std::min(wanted.y(), bottom_most)));
}

namespace {

// One direction of cascade_geometry: the start and length of the window's client area along a
// screen span [lowest, lowest + span) whose frame takes `frame` of it.
struct AxisPlace {
  int start;
  int length;
  bool ran_out;  // moved back, or back at the screen's edge
};

// Example on y with lowest 0, span 1000 and frame 30, so screen is 970. Wanted 600 at spot 500
// gives start max(0, min(500, 370)) = 370, and ran_out is true. Wanted 1200 at spot 500 gives room
// 1000 - 30 - 500 = 470; with least 400 that is {500, 470, false}, and with least 600 it is {0,
// 970, true}.
AxisPlace place_on_axis(int spot, int wanted, int frame, int lowest, int span, int least) {
  const int screen = std::max(1, span - frame);
  if (wanted <= screen) {
    const int start = std::max(lowest, std::min(spot, lowest + span - frame - wanted));
    return {start, wanted, start < spot};
  }
  const int start = std::max(spot, lowest);
  const int room = lowest + span - frame - start;
  if (room >= std::min(least, screen)) return {start, room, false};
  return {lowest, screen, true};
}

}  // namespace

QRect cascade_geometry(const QPoint& spot, const QSize& wanted, const QSize& frame,
                       const QRect& available, const QSize& least) {
  const AxisPlace x = place_on_axis(spot.x(), wanted.width(), frame.width(), available.left(),
                                    available.width(), least.width());
  const AxisPlace y = place_on_axis(spot.y(), wanted.height(), frame.height(), available.top(),
                                    available.height(), least.height());
  if (x.ran_out && y.ran_out)
    return QRect(available.topLeft(), fit_within(wanted, available, frame));
  // expandedTo keeps a room of zero or less, possible when `least` is 0, from giving an empty
  // rectangle.
  return QRect(QPoint(x.start, y.start), QSize(x.length, y.length).expandedTo(QSize(1, 1)));
}

QRect settle_in_frame(const QPoint& placed, const QSize& size, const QSize& frame,
                      const QRect& available) {
  const QSize fitted = fit_within(size, available, frame);
  // keep_within is given the outer size (client plus frame), so the whole decorated window is kept
  // inside `available`, not just its client area.
  return QRect(keep_within(placed, fitted + frame, available), fitted);
}

}  // namespace tandrel
