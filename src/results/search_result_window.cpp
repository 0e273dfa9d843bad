// SearchResultWindow's behaviour: construction, row preparation, chunked fill, status texts,
// history, clicks and closing (rows and selection: search_result_window_rows.cpp; widgets:
// search_result_window_layout.cpp). Main thread only, except the preparation worker.

#include "results/search_result_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/constants.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "platform/desktop_services.h"
#include "results/result_status.h"
#include "results/result_table_model.h"
#include "results/result_table_view.h"
#include "thumbs/preview_pane.h"
#include "ui/widget_style.h"
#include "ui/window_accessibility.h"

namespace tandrel {
namespace {

QString loading_title() {
  return QStringLiteral("Search Results (Loading...) - %1").arg(clock_text());
}

QString hits_title(std::size_t count) {
  return QStringLiteral("Search Results (%1 hits) - %2")
      .arg(QString::number(static_cast<qulonglong>(count)), clock_text());
}

void style_refine_button(QPushButton* button, const QString& text, const char* colour) {
  button->setText(text);
  style_flat_button(button, QString::fromLatin1(colour), CLR_BLACK);
}

}  // namespace

SearchResultWindow::SearchResultWindow(QWidget* master, std::vector<std::string> matched_files,
                                       std::vector<std::string> info_files,
                                       std::optional<QString> total_count,
                                       std::optional<double> elapsed_time)
    : QWidget(master, Qt::Window),
      matched_files_(std::make_shared<const std::vector<std::string>>(std::move(matched_files))),
      info_files_(std::make_shared<const std::vector<std::string>>(std::move(info_files))) {
  // The title shows "Loading" until on_rows_prepared replaces it with the hit count.
  setWindowTitle(loading_title());
  resize(1500, 750);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(CLR_BG));
  setPalette(colours);
  setAutoFillBackground(true);
  expose_open_menus(this);

  // The widgets, and with them model_, must exist before row preparation starts, because
  // install_tree_data uses the model.
  create_widgets(total_count, elapsed_time);
  QTimer::singleShot(BUTTON_REFRESH_DELAY_MS, this, [] { update_all_window_buttons(); });
  // Passing true lets the finished preparation retitle the window with its hit count.
  start_row_preparation(true);
}

SearchResultWindow::~SearchResultWindow() {
  // A window destroyed without its close handler (its owner went first) must not stay behind in
  // the registry as a dangling entry.
  if (!closed_) unregister_result_window(this);
}

void SearchResultWindow::connect_events() {
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { update_selection_info(); });
  connect(tree_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const auto column = column_from_index(section);
    // A click on the check column's heading sorts nothing.
    if (column && *column != ResultColumn::Check) sort_column(*column);
  });
  connect(tree_, &ResultTableView::row_left_clicked, this, [this](int row) { on_tree_click(row); });
  connect(tree_, &ResultTableView::secondary_clicked, this,
          [this](int row, const QPoint& pos) { show_context_menu(row, pos); });
  connect(tree_, &ResultTableView::menu_key_pressed, this,
          [this](int row, const QPoint& pos) { show_context_menu(row, pos); });
  connect(tree_, &ResultTableView::open_requested, this, [this](int row) { on_tree_double_click(row); });
  connect(tree_, &ResultTableView::keyboard_row_changed, this, [this](int row) {
    // The signal carries a table row; rows beyond the row vector are ignored.
    if (row >= 0 && static_cast<std::size_t>(row) < tree_data_.size()) {
      request_preview(tree_data_[static_cast<std::size_t>(row)].path);
    }
  });
  // The paths are asked for at drag time, so a drag always carries the selection as it stands
  // then.
  tree_->set_drag_paths([this] { return selected_paths(); });
  connect(refine_btn_, &QPushButton::clicked, this, [this] { set_active_window(this); });
  connect(select_all_btn_, &QPushButton::clicked, this, [this] { toggle_all(true); });
  connect(select_none_btn_, &QPushButton::clicked, this, [this] { toggle_all(false); });
}

void SearchResultWindow::bind_button(QPushButton* button, ResultCommand command) {
  // The button is stored in the slot indexed by the command's value; command_button reads it back
  // with at(), which throws for an index outside the array.
  command_buttons_[static_cast<std::size_t>(command)] = button;
  connect(button, &QPushButton::clicked, this, [this, command] { run_command(command); });
}

void SearchResultWindow::bind_action(QAction* action, ResultCommand command) {
  command_actions_[static_cast<std::size_t>(command)] = action;
  connect(action, &QAction::triggered, this, [this, command] { run_command(command); });
}

void SearchResultWindow::run_command(ResultCommand command) {
  // A command that arrives after on_close, while deletion is still pending, does nothing.
  if (closed_) return;
  run_result_command(command, *this);
}

QPushButton* SearchResultWindow::command_button(ResultCommand command) const {
  return command_buttons_.at(static_cast<std::size_t>(command));
}

QAction* SearchResultWindow::command_action(ResultCommand command) const {
  return command_actions_.at(static_cast<std::size_t>(command));
}

void SearchResultWindow::start_row_preparation(bool retitle) {
  // The worker shares the lists instead of borrowing them, so a window closed (or given new
  // lists) meanwhile never leaves it reading freed memory. Detached: it must not keep the
  // process alive.
  std::thread([self = QPointer<SearchResultWindow>(this), files = matched_files_,
               infos = info_files_, retitle] {
    // Runs on the worker thread and sees only its own copies of the shared lists, never the
    // window's members.
    auto rows = std::make_shared<ResultRows>(prepare_tree_data(files, *infos));
    post_ui_task([self, files, rows, retitle] {
      // The QPointer is null once the window has been deleted, and the prepared rows are then
      // dropped.
      if (self) self->on_rows_prepared(files, std::move(*rows), retitle);
    });
  }).detach();
}

void SearchResultWindow::on_rows_prepared(
    const std::shared_ptr<const std::vector<std::string>>& source, ResultRows rows,
    bool retitle) {
  // Rows of a list that has since been replaced would undo the replacement.
  if (closed_ || source != matched_files_) return;
  if (retitle) setWindowTitle(hits_title(rows.size()));
  install_tree_data(std::move(rows));
}

void SearchResultWindow::rebuild_tree_data() {
  if (closed_) return;
  // Installing empty rows first clears the table at once while the worker runs; false keeps the
  // current title.
  install_tree_data(ResultRows());
  start_row_preparation(false);
}

void SearchResultWindow::install_tree_data(ResultRows rows) {
  // The model must forget its rows before the vector is replaced, and checked_ranges_ described
  // the old rows.
  model_->clear_rows();
  checked_ranges_.clear();
  tree_data_ = std::move(rows);
  populate_tree();
}

void SearchResultWindow::set_lists(std::vector<std::string> matched_files,
                                   std::vector<std::string> info_files) {
  // This only swaps the lists; the table keeps its rows until rebuild_tree_data runs.
  matched_files_ = std::make_shared<const std::vector<std::string>>(std::move(matched_files));
  info_files_ = std::make_shared<const std::vector<std::string>>(std::move(info_files));
}

void SearchResultWindow::set_lists(std::shared_ptr<const std::vector<std::string>> matched_files,
                                   std::shared_ptr<const std::vector<std::string>> info_files) {
  matched_files_ = std::move(matched_files);
  info_files_ = std::move(info_files);
}

void SearchResultWindow::set_matched_files(std::vector<std::string> matched_files) {
  matched_files_ = std::make_shared<const std::vector<std::string>>(std::move(matched_files));
}

void SearchResultWindow::populate_tree() {
  // Raising the generation stops any fill_step still queued from an earlier populate, since those
  // steps compare against the new value.
  const int generation = ++populate_generation_;
  fill_pending_ = false;
  model_->clear_rows();
  update_selection_info();
  // A row shown last after a rename goes back to its place (the marks are cleared by now).
  tree_data_.restore_order();
  if (tree_data_.empty()) return;
  fill_step(generation);
}

void SearchResultWindow::fill_step(int generation) {
  if (closed_ || generation != populate_generation_) return;
  fill_pending_ = false;
  const std::size_t start = std::min(model_->inserted_rows(), tree_data_.size());
  // Each step appends at most FILL_STEP_ROWS rows, so N rows take N / FILL_STEP_ROWS steps,
  // rounded up, spaced FILL_STEP_DELAY_MS apart.
  model_->append_rows(std::min<std::size_t>(FILL_STEP_ROWS, tree_data_.size() - start));
  if (model_->inserted_rows() >= tree_data_.size()) return;
  // fill_pending_ stays true only while a further step is scheduled.
  fill_pending_ = true;
  QTimer::singleShot(FILL_STEP_DELAY_MS, this, [this, generation] { fill_step(generation); });
}

void SearchResultWindow::set_status_text(const QString& text) {
  if (!closed_) status_label_->setText(text);
}

QString SearchResultWindow::content_keyword() const { return content_kw_var_->text(); }

void SearchResultWindow::set_content_keyword(const QString& text) { content_kw_var_->setText(text); }

void SearchResultWindow::push_history() {
  // Only the shared pointers are stored, so an entry never copies a list.
  history_stack_.push_back({matched_files_, info_files_, last_status_base_});
}

bool SearchResultWindow::restore_newest_history() {
  if (history_stack_.empty()) return false;
  // Takes back the newest entry. Neither the table nor the status line changes here; that is left
  // to the caller.
  HistoryEntry entry = std::move(history_stack_.back());
  history_stack_.pop_back();
  matched_files_ = std::move(entry.matched_files);
  info_files_ = std::move(entry.info_files);
  last_status_base_ = std::move(entry.last_status);
  return true;
}

void SearchResultWindow::clear_history() {
  history_stack_.clear();
  set_undo_look(UndoLook::Emptied);
}

void SearchResultWindow::set_undo_look(UndoLook look) {
  // Only the Active look enables the button. It uses CLR_EXCL with white text, and the two
  // disabled looks share the "#444" background.
  const char* background = look == UndoLook::Active ? CLR_EXCL : "#444";
  const char* text = look == UndoLook::Active    ? "#FFFFFF"
                     : look == UndoLook::Emptied ? CLR_GRAY
                                                 : "#000000";
  undo_btn_->setEnabled(look == UndoLook::Active);
  // The disabled looks name their text colour too, so Qt does not grey it out on its own.
  undo_btn_->setStyleSheet(QStringLiteral("QPushButton, QPushButton:disabled { background: %1;"
                                          " color: %2; border: 1px solid %1; padding: 3px 8px; }")
                               .arg(QLatin1String(background), QLatin1String(text)));
}

void SearchResultWindow::update_status_bar(std::optional<QString> total_scan,
                                           std::optional<double> elapsed) {
  // The hit figure comes from the matched list's length, not from the rows prepared so far.
  last_status_base_ = status_base_text(total_scan, elapsed, matched_files_->size());
  // Rows still ticked after a file operation keep their part of the line.
  update_selection_info();
}

std::vector<std::string> SearchResultWindow::get_target_files() const {
  return target_files(selected_paths(), *matched_files_);
}

void SearchResultWindow::update_button_appearance() {
  if (closed_ || refine_btn_ == nullptr) return;
  // current_active_window returns a RefineTarget*, so this window is compared through that base
  // pointer.
  if (current_active_window() == static_cast<RefineTarget*>(this)) {
    style_refine_button(refine_btn_, QStringLiteral("⬇️ 絞り込み対象（選択中）"), CLR_REFINE_ACTIVE);
  } else {
    style_refine_button(refine_btn_, QStringLiteral("絞り込み対象"), CLR_BTN_DISABLED);
  }
}

void SearchResultWindow::set_initial_sash() {
  if (closed_ || splitter_ == nullptr) return;
  const int window_width = width();
  // Skipped while the window is still tiny. At 1500 wide the table gets 1050 and the preview gets
  // the splitter's width less 1050 and the handle.
  if (window_width <= 100) return;
  const int sash = static_cast<int>(window_width * 0.7);
  const int rest = std::max(0, splitter_->width() - sash - splitter_->handleWidth());
  splitter_->setSizes({sash, rest});
}

void SearchResultWindow::request_preview(const std::string& path) {
  if (closed_) return;
  last_preview_request_ = path;
  update_preview_label(preview_label_, path, DEFAULT_PREVIEW_SIZE, preview_description_);
}

void SearchResultWindow::on_tree_click(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= tree_data_.size()) return;
  const std::string path = tree_data_[static_cast<std::size_t>(row)].path;
  // The path is copied, so a reordered or replaced vector cannot change which file the delayed
  // preview shows; each click schedules its own timer.
  QTimer::singleShot(PREVIEW_DELAY_MS, this, [this, path] { request_preview(path); });
}

void SearchResultWindow::show_context_menu(int row, const QPoint& global_pos) {
  if (row < 0 || static_cast<std::size_t>(row) >= model_->inserted_rows()) return;
  QItemSelectionModel* selection = tree_->selectionModel();
  const QModelIndex index = model_->index(row, 0);
  // A row outside the selection becomes the only selected row, while a row inside it keeps a
  // multi-row selection for the menu to act on.
  if (!selection->isRowSelected(row, {})) {
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
  }
  request_preview(tree_data_[static_cast<std::size_t>(row)].path);
  context_menu_->popup(global_pos);
}

void SearchResultWindow::on_tree_double_click(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= tree_data_.size()) return;
  open_with_default_application(tree_data_[static_cast<std::size_t>(row)].path);
}

void SearchResultWindow::open_file_location() {
  const RowRanges selected = selected_ranges();
  if (selected.empty()) return;
  // The last selected row is the fallback; a valid current row takes precedence.
  std::size_t row = selected.back().second;
  const QModelIndex focus = tree_->selectionModel()->currentIndex();
  if (focus.isValid() && static_cast<std::size_t>(focus.row()) < tree_data_.size()) {
    row = static_cast<std::size_t>(focus.row());
  }
  const std::string& path = tree_data_[row].path;
  std::error_code error;
  // Uses symlink_status, so a dangling link still counts as present; a missing path or a failed
  // query reveals nothing.
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found ||
      error) {
    return;
  }
  reveal_in_file_manager(path);
}

void SearchResultWindow::on_close() {
  if (closed_) return;
  // Unregistering happens before closed_ is set, and closed_ then keeps the destructor from
  // unregistering again. deleteLater lets events already queued finish first.
  unregister_result_window(this);
  closed_ = true;
  hide();
  deleteLater();
}

bool SearchResultWindow::eventFilter(QObject* watched, QEvent* event) {
  // A line edit claims the Undo key for its own text (through the shortcut override) before any
  // window shortcut sees it; here the entry keeps the key only to hand it to the window's undo.
  if (watched == content_kw_var_ &&
      (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the shortcut override keeps the window's Undo shortcut from firing and the key is
    // delivered as a press; returning true on that press keeps the entry from undoing its own
    // text.
    if (key->matches(QKeySequence::Undo)) {
      event->accept();
      if (event->type() == QEvent::KeyPress) run_command(ResultCommand::Undo);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SearchResultWindow::closeEvent(QCloseEvent* event) {
  // Every close, however it is started, goes through on_close.
  on_close();
  event->accept();
}

}  // namespace tandrel
