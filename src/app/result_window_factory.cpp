#include "app/result_window_factory.h"

#include "results/search_result_window.h"

namespace tandrel {

RefineTarget* open_search_result_window(QWidget* master, std::vector<std::string> matched_files,
                                        std::vector<std::string> info_files,
                                        std::optional<QString> total_count,
                                        std::optional<double> elapsed_time) {
  auto* window = new SearchResultWindow(master, std::move(matched_files), std::move(info_files),
                                        std::move(total_count), elapsed_time);
  window->show();
  return window;
}

}  // namespace tandrel
