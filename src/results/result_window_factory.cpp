#include "results/result_window_factory.h"

#include "results/search_result_window.h"
#include "ui/window_placement.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace tandrel {
namespace {

// The result windows in the order they were opened; entries of closed windows turn null or
// hidden and are skipped.
std::vector<QPointer<QWidget>>& opened_windows() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

// The newest result window still on the screen: the next one cascades from it.
QWidget* newest_open_window() {
  auto& windows = opened_windows();
  std::erase_if(windows, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
  return windows.empty() ? nullptr : windows.back().data();
}

// Deletes itself after the window's first paint, which comes once the window is mapped.
class RaiseOnFirstPaint final : public QObject {
 public:
  explicit RaiseOnFirstPaint(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint) {
      window_->removeEventFilter(this);
      QTimer::singleShot(0, window_, [window = window_] { window->raise(); });
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* window_;
};

void raise_when_first_painted(QWidget* window) { new RaiseOnFirstPaint(window); }

}  // namespace

RefineTarget* open_search_result_window(QWidget* master, std::vector<std::string> matched_files,
                                        std::vector<std::string> info_files,
                                        std::optional<QString> total_count,
                                        std::optional<double> elapsed_time) {
  auto* window = new SearchResultWindow(master, std::move(matched_files), std::move(info_files),
                                        std::move(total_count), elapsed_time);
  // 1500x750 where the screen allows; the sash rule later takes 70 % of the size it got.
  place_cascading(window, newest_open_window(), master, QSize(1500, 750));
  opened_windows().emplace_back(window);
  window->show();
  // Focus goes back to the main window; the new window stays in front, where it can be seen.
  // Raised again once it is on screen: a window manager may stack a newly mapped window that
  // did not take the focus below the focused one.
  window->raise();
  raise_when_first_painted(window);
  return window;
}

}  // namespace tandrel
