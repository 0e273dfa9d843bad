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
// point), whole inside `available` with its frame. Each direction on its own:
// - where the screen has room for `wanted` with its frame, the window keeps that size and moves
//   back (left or up) from `spot` as far as needed;
// - where the screen is smaller, the window is cut to the room right of or below `spot`, as long
//   as at least `least` (or the screen, if smaller) remains; otherwise it starts at the screen's
//   edge with all of the screen.
// When the cascade has run out of screen in both directions (moved back, or started at the edge,
// in both), the window starts again at the top-left corner of `available`.
QRect cascade_geometry(const QPoint& spot, const QSize& wanted, const QSize& frame,
                       const QRect& available, const QSize& least);

// Frame top-left and client size of a shown window once its real frame is known: `placed` is
// the frame's top-left and `size` the client size it has. A window that with this frame no
// longer fits `available` (the size was cut with an estimated frame) shrinks to fit, never
// grows, and moves as little as needed to lie inside `available`.
QRect settle_in_frame(const QPoint& placed, const QSize& size, const QSize& frame,
                      const QRect& available);

}  // namespace tandrel
