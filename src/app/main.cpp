// The Tandrel desktop application.

#include "app/application.h"
#include "app/main_window.h"
#include "results/search_result_window.h"
#include "search/search_controller.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tandrel::MainWindow* window = tandrel::start_application(app);
  tandrel::set_result_window_factory(
      [](QWidget* master, std::vector<std::string> matched_files,
         std::vector<std::string> info_files, std::optional<QString> total_count,
         std::optional<double> elapsed_time) -> tandrel::RefineTarget* {
        auto* result_window = new tandrel::SearchResultWindow(
            master, std::move(matched_files), std::move(info_files), std::move(total_count),
            elapsed_time);
        result_window->show();
        return result_window;
      });
  (void)window;
  return app.exec();
}
