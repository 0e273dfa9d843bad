#include "results/result_window_factory.h"

#include "results/result_table_view.h"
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

// Gives a new window the keyboard focus, on its table, and puts it in front.
void take_focus(SearchResultWindow* window) {
  window->raise();
  window->activateWindow();
  window->table_view()->setFocus(Qt::OtherFocusReason);
}

// Deletes itself after the window's first paint, which comes once the window is mapped.
class FocusOnFirstPaint final : public QObject {
 public:
  explicit FocusOnFirstPaint(SearchResultWindow* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint) {
      window_->removeEventFilter(this);
      QTimer::singleShot(0, window_, [window = window_] { take_focus(window); });
      deleteLater();
    }
    return false;
  }

 private:
  SearchResultWindow* window_;
};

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
  // The new window takes the focus, so the keyboard goes on with its rows. Asked again after the
  // opener's own steps (making the window the refine target focuses the main window) and once the
  // window is on screen, where a window manager honours an activation request.
  take_focus(window);
  QTimer::singleShot(0, window, [window] { take_focus(window); });
  new FocusOnFirstPaint(window);
  return window;
}

}  // namespace tandrel
