#include "app/result_window_factory.h"

#include "app/window_placement.h"
#include "results/search_result_window.h"

#include <QPointer>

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
  window->raise();
  return window;
}

}  // namespace tandrel
