#pragma once
// The gallery wheel binding: while the gallery that holds it is open, the mouse wheel anywhere in
// the application (over any window, besides that window's own scrolling) scrolls that gallery's
// tile area. Opening a gallery takes the binding over; once its holder has closed, the wheel
// scrolls no gallery, not even an older one still open. Main thread only.

class QObject;

namespace tandrel {

class GalleryWindow;

// Scroll units for a wheel turn of `delta` (eighths of a degree, 120 a notch): -(delta / 120)
// truncated toward zero, so a turn under a notch scrolls nothing.
int wheel_scroll_units(int delta);

// Gives the binding to `gallery` (installing the application-wide event filter on first use).
void bind_gallery_wheel(GalleryWindow* gallery);
// The gallery that holds the binding while it is open; nullptr otherwise.
GalleryWindow* wheel_gallery();

}  // namespace tandrel
