#pragma once
// Sizes and places top-level windows on the screen they open on (rules in window_geometry.h).
// Main thread.

#include <QRect>
#include <QSize>

class QWidget;

namespace tandrel {

// The available geometry (without panels) of the screen `window` or its parent is on, else the
// primary screen's.
QRect available_screen_geometry(const QWidget* window);

// The window manager's decoration around a client area: the real one of a shown window, its
// height at least the style's title-bar height (also the estimate for a window not yet shown).
QSize window_frame_size(const QWidget* window);

// Resizes `window` to `wanted`, cut to what fits its screen. A window not yet shown is sized with
// an estimated frame; once shown and framed it settles inside the screen with its real frame.
void resize_to_fit_screen(QWidget* window, const QSize& wanted);

// Moves `window` (already at its size) next to `anchor`: its frame just below the anchor and
// left-aligned with it, shifted as little as needed to stay on the screen.
void place_beside(QWidget* window, const QWidget* anchor);

// Sizes and moves a new, not yet shown `window` of client size `wanted`: one title-bar height
// right of and below `previous` (the window of its kind opened before it), or below the top-left
// corner of `master` when there is none: moved back onto the screen rather than cut where the
// screen has room, cut only where it is smaller (cascade_geometry).
void place_cascading(QWidget* window, const QWidget* previous, const QWidget* master,
                     const QSize& wanted);

}  // namespace tandrel
