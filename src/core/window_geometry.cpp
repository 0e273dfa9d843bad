#include "core/window_geometry.h"

#include <algorithm>

namespace tandrel {

QSize fit_within(const QSize& wanted, const QRect& available, const QSize& frame) {
  return wanted.boundedTo(QSize(std::max(1, available.width() - frame.width()),
                                std::max(1, available.height() - frame.height())));
}

QPoint keep_within(const QPoint& wanted, const QSize& outer, const QRect& available) {
  const int right_most = available.left() + available.width() - outer.width();
  const int bottom_most = available.top() + available.height() - outer.height();
  return QPoint(std::max(available.left(), std::min(wanted.x(), right_most)),
                std::max(available.top(), std::min(wanted.y(), bottom_most)));
}

QRect cascade_geometry(const QPoint& spot, const QSize& wanted, const QSize& frame,
                       const QRect& available, const QSize& least) {
  const auto room_at = [&](const QPoint& top_left) {
    return QSize(available.left() + available.width() - top_left.x() - frame.width(),
                 available.top() + available.height() - top_left.y() - frame.height());
  };
  const QSize needed = wanted.boundedTo(least);
  QPoint top_left(std::max(spot.x(), available.left()), std::max(spot.y(), available.top()));
  const QSize room = room_at(top_left);
  if (room.width() < needed.width() || room.height() < needed.height()) top_left = available.topLeft();
  return QRect(top_left, wanted.boundedTo(room_at(top_left)).expandedTo(QSize(1, 1)));
}

QRect settle_in_frame(const QPoint& placed, const QSize& size, const QSize& frame,
                      const QRect& available) {
  const QSize fitted = fit_within(size, available, frame);
  return QRect(keep_within(placed, fitted + frame, available), fitted);
}

}  // namespace tandrel
