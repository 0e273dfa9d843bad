#include "ui/window_placement.h"

#include "core/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tandrel {
namespace {

// A window is sized before the window manager frames it, with an estimated title bar. Once the
// real frame is known (the first move or show after framing), the window settles inside the
// screen with that frame, then this filter leaves. Owned by the window; main thread.
class SettleOnceFramed final : public QObject {
 public:
  explicit SettleOnceFramed(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched != window_ ||
        (type != QEvent::Move && type != QEvent::Show && type != QEvent::Resize))
      return false;
    const QRect outer = window_->frameGeometry();
    if (!window_->isVisible() || outer == window_->geometry()) return false;
    const QRect settled = settle_in_frame(outer.topLeft(), window_->size(),
                                          outer.size() - window_->size(),
                                          available_screen_geometry(window_));
    window_->removeEventFilter(this);
    deleteLater();
    if (settled.size() != window_->size()) window_->resize(settled.size());
    if (settled.topLeft() != outer.topLeft()) window_->move(settled.topLeft());
    return false;
  }

 private:
  QWidget* window_;
};

}  // namespace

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
  if (!window->isVisible()) new SettleOnceFramed(window);
}

void place_beside(QWidget* window, const QWidget* anchor) {
  const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
  const QSize outer = window->size().expandedTo(window->sizeHint()) + window_frame_size(window);
  window->move(keep_within(below, outer, available_screen_geometry(anchor)));
}

void place_cascading(QWidget* window, const QWidget* previous, const QWidget* master,
                     const QSize& wanted) {
  // Where the screen is smaller than the window, a cascaded window keeps at least this much.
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
