#include "gallery/gallery_wheel.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWheelEvent>

#include "gallery/gallery_window.h"

namespace tandrel {
namespace {

QPointer<GalleryWindow>& holder() {
  static QPointer<GalleryWindow> gallery;
  return gallery;
}

class WheelFilter final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A wheel event reaches the filter once for its window and again for each widget it passes
    // on its way up; only the window's copy counts, so each turn scrolls once.
    if (event->type() != QEvent::Wheel || !watched->isWindowType()) return false;
    const int units = wheel_scroll_units(static_cast<QWheelEvent*>(event)->angleDelta().y());
    if (units == 0) return false;
    if (GalleryWindow* gallery = wheel_gallery()) gallery->scroll_units(units);
    return false;
  }
};

}  // namespace

int wheel_scroll_units(int delta) { return -(delta / 120); }

void bind_gallery_wheel(GalleryWindow* gallery) {
  static WheelFilter* filter = nullptr;
  if (!filter && qApp) {
    filter = new WheelFilter(qApp);
    qApp->installEventFilter(filter);
  }
  holder() = gallery;
}

GalleryWindow* wheel_gallery() {
  GalleryWindow* gallery = holder();
  return gallery && !gallery->closed() ? gallery : nullptr;
}

}  // namespace tandrel
