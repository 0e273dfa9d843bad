/*
 * Pure size and position arithmetic for placing windows on a screen area; neither function touches
 * a widget.
 */
#include "app/window_geometry.h"

#include <algorithm>

namespace tandrel {

// The frame is subtracted so the outer window fits. Wanted 1500x750, available 1280x720 and frame
// 0x24 give 1280x696; each side is at least 1.
QSize fit_within(const QSize& wanted, const QRect& available, const QSize& frame) {
  return wanted.boundedTo(QSize(std::max(1, available.width() - frame.width()),
                                std::max(1, available.height() - frame.height())));
}

QPoint keep_within(const QPoint& wanted, const QSize& outer, const QRect& available) {
  const int right_most = available.left() + available.width() - outer.width();
  const int bottom_most = available.top() + available.height() - outer.height();
  // The max comes last, so a window larger than the area is pinned to its left or top edge rather
  // than pushed off it.
  return QPoint(std::max(available.left(), std::min(wanted.x(), right_most)),
                std::max(available.top(), std::min(wanted.y(), bottom_most)));
}

}  // namespace tandrel
