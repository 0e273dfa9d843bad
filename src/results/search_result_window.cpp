#include "results/search_result_window.h"

#include <QCloseEvent>

namespace tandrel {

SearchResultWindow::SearchResultWindow(QWidget* master, std::vector<std::string> matched_files,
                                       std::vector<std::string> info_files,
                                       std::optional<QString> total_count,
                                       std::optional<double> elapsed_time)
    : QWidget(master, Qt::Window),
      matched_files_(std::make_shared<const std::vector<std::string>>(std::move(matched_files))),
      info_files_(std::make_shared<const std::vector<std::string>>(std::move(info_files))) {
  (void)total_count;
  (void)elapsed_time;
}

SearchResultWindow::~SearchResultWindow() = default;

std::vector<std::string> SearchResultWindow::get_target_files() const { return *matched_files_; }
void SearchResultWindow::update_button_appearance() {}
void SearchResultWindow::set_lists(std::vector<std::string> matched_files,
                                   std::vector<std::string> info_files) {
  matched_files_ = std::make_shared<const std::vector<std::string>>(std::move(matched_files));
  info_files_ = std::make_shared<const std::vector<std::string>>(std::move(info_files));
}
void SearchResultWindow::populate_tree() {}
void SearchResultWindow::sort_column(ResultColumn) {}
void SearchResultWindow::toggle_all(bool) {}
void SearchResultWindow::update_selection_info() {}
void SearchResultWindow::update_status_bar(std::optional<QString>, std::optional<double>) {}
void SearchResultWindow::open_file_location() {}
void SearchResultWindow::on_close() {
  if (closed_) return;
  closed_ = true;
  unregister_result_window(this);
  hide();
  deleteLater();
}
std::vector<std::string> SearchResultWindow::selected_paths() const { return {}; }
void SearchResultWindow::closeEvent(QCloseEvent* event) {
  on_close();
  event->accept();
}
void SearchResultWindow::create_widgets(const std::optional<QString>&,
                                        const std::optional<double>&) {}
void SearchResultWindow::start_row_preparation() {}
void SearchResultWindow::on_rows_prepared(std::vector<ResultRow>) {}
void SearchResultWindow::fill_step(int, std::size_t) {}
void SearchResultWindow::set_initial_sash() {}
void SearchResultWindow::on_tree_click(int) {}
void SearchResultWindow::on_tree_double_click(int) {}
void SearchResultWindow::show_context_menu(int, const QPoint&) {}
void SearchResultWindow::request_preview(int) {}

}  // namespace tandrel
