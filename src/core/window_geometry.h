#pragma once
// Where top-level windows go and how large they start, so that each fits the screen it opens
// on. Widget-free: rectangles in, rectangles out. `frame` is the window manager's decoration
// around a window's client area (mostly its title bar), added to each window's size.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tandrel {

// `wanted`, cut where the window and its frame would not fit into `available`.
QSize fit_within(const QSize& wanted, const QRect& available, const QSize& frame);

// The top-left corner for a window whose outer size (client area and frame) is `outer`, moved as
// little as possible from `wanted` so that it lies inside `available`. A window larger than
// `available` keeps its top-left corner, and so its title bar, on the screen.
QPoint keep_within(const QPoint& wanted, const QSize& outer, const QRect& available);

// Frame top-left and client size of a new window that opens at `spot` (the caller's cascade
// point): at `spot` when at least `least` (or `wanted`, if smaller) fits right of and below it,
// otherwise back at the top-left corner of `available`. The size is `wanted`, cut to the room
// that remains there, so the whole window with its frame lies inside `available`.
QRect cascade_geometry(const QPoint& spot, const QSize& wanted, const QSize& frame,
                       const QRect& available, const QSize& least);

// Frame top-left and client size of a shown window once its real frame is known: `placed` is
// the frame's top-left and `size` the client size it has. A window that with this frame no
// longer fits `available` (the size was cut with an estimated frame) shrinks to fit, never
// grows, and moves as little as needed to lie inside `available`.
QRect settle_in_frame(const QPoint& placed, const QSize& size, const QSize& frame,
                      const QRect& available);

}  // namespace tandrel
