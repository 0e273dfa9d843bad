#pragma once
// SearchResultWindow: a top-level window over the main window that shows one hit list as a
// sortable table beside a preview pane. Main thread only; the row preparation runs on a worker
// that reads the window's lists through shared ownership and posts one task back.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPoint>
#include <QString>
#include <QWidget>

#include "results/result_columns.h"
#include "results/result_commands.h"
#include "results/result_row.h"
#include "results/result_rows.h"
#include "results/result_status.h"
#include "search/window_registry.h"

class QAction;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QSplitter;

namespace tandrel {

class PreviewDescriptionView;
class ResultTableModel;
class ResultTableView;

class SearchResultWindow final : public QWidget, public RefineTarget {
  Q_OBJECT

 public:
  // `master` owns the window; the opener shows it and registers it (result_windows,
  // set_active_window). The lists are kept as given (moved in, not copied).
  SearchResultWindow(QWidget* master, std::vector<std::string> matched_files,
                     std::vector<std::string> info_files, std::optional<QString> total_count,
                     std::optional<double> elapsed_time);
  ~SearchResultWindow() override;
  Q_DISABLE_COPY_MOVE(SearchResultWindow)

  // RefineTarget
  std::vector<std::string> get_target_files() const override;
  void update_button_appearance() override;

  const std::vector<std::string>& matched_files() const { return *matched_files_; }
  const std::vector<std::string>& info_files() const { return *info_files_; }
  // Installs new lists (never changes the old ones in place, a worker may still read them).
  void set_lists(std::vector<std::string> matched_files, std::vector<std::string> info_files);
  // The same with lists that others share (rows prepared on a worker, history entries).
  void set_lists(std::shared_ptr<const std::vector<std::string>> matched_files,
                 std::shared_ptr<const std::vector<std::string>> info_files);
  std::shared_ptr<const std::vector<std::string>> shared_matched_files() const {
    return matched_files_;
  }
  // Installs a new hit list and keeps the info list (a renaming changes paths, not records).
  void set_matched_files(std::vector<std::string> matched_files);

  const ResultRows& tree_data() const { return tree_data_; }
  // Replaces the rows (after a content refinement, a renaming) and refills the table; the table
  // lets go of the old rows first.
  void install_tree_data(ResultRows rows);

  // Empties the table at once and rebuilds tree_data from the current lists on a worker, so that a
  // million rows never stall the main thread; the table fills when the rows arrive, unless the
  // lists were replaced meanwhile.
  void rebuild_tree_data();

  // Refills the table from tree_data in steps of FILL_STEP_ROWS, FILL_STEP_DELAY_MS apart.
  void populate_tree();
  void sort_column(ResultColumn column);
  void toggle_all(bool select);
  void update_selection_info();
  void update_status_bar(std::optional<QString> total_scan = std::nullopt,
                         std::optional<double> elapsed = std::nullopt);
  // Reveals the focus row (or the last selected row) in the file manager when it exists.
  void open_file_location();
  void on_close();
  // True from on_close on: tasks that arrive later leave the window alone.
  bool closed() const { return closed_; }

  std::optional<ResultColumn> sort_col() const { return sort_col_; }
  bool sort_reverse() const { return sort_reverse_; }
  int populate_generation() const { return populate_generation_; }
  const QString& last_status_base() const { return last_status_base_; }
  // Selected paths in table order.
  std::vector<std::string> selected_paths() const;
  // Whether a later step of the current fill is waiting on its timer.
  bool fill_pending() const { return fill_pending_; }
  // The path of the last preview asked of the preview pane (empty before the first).
  const std::string& last_preview_request() const { return last_preview_request_; }

  // Runs a command as its button, menu entry or shortcut does (results/result_commands.h).
  void run_command(ResultCommand command);

  // For file operations that rename or remove hits; rows are tree_data indices.
  // Gives rows new paths in place (every other field kept) and redraws them.
  void rename_rows(const std::vector<std::pair<std::size_t, std::string>>& renames);
  // Deletes the table row of `row` and appends it at the end of the table, selected alone; the
  // row shows there, and stands there in tree_data, until the next refill or sort puts it back.
  void move_row_to_end(std::size_t row);
  // Removes rows from tree_data and the table; the others keep their order and selection.
  void remove_rows(const std::vector<std::size_t>& rows);

  // Indices into tree_data of the selected rows, in table order.
  std::vector<std::size_t> selected_rows() const;
  // Selects exactly `row` of tree_data, makes it the current row and scrolls it into view.
  void select_only_row(std::size_t row);
  // Shows `text` in the status bar without changing last_status_base.
  void set_status_text(const QString& text);
  // The content keyword entry's text as typed.
  QString content_keyword() const;
  void set_content_keyword(const QString& text);

  // Content refinement history: the window's earlier lists, newest last. An entry shares the
  // lists it saved instead of copying them; lists are never changed in place.
  struct HistoryEntry {
    std::shared_ptr<const std::vector<std::string>> matched_files;
    std::shared_ptr<const std::vector<std::string>> info_files;
    QString last_status;
  };
  const std::vector<HistoryEntry>& history_stack() const { return history_stack_; }
  // Saves the current lists and base status text as the newest entry.
  void push_history();
  // Takes the newest entry off the stack and makes its lists and base status text current;
  // false when the history is empty. Rows and table are left to the caller.
  bool restore_newest_history();
  // Empties the history and shows the undo button disabled with gray text; the keyword entry
  // keeps its text. File operations that rename or remove hits call it.
  void clear_history();

  // The three looks of the undo button.
  enum class UndoLook { AsBuilt, Active, Emptied };
  void set_undo_look(UndoLook look);

  // Widgets, for tests and for features that must read them; commands go through run_command.
  ResultTableView* table_view() const { return tree_; }
  ResultTableModel* table_model() const { return model_; }
  QLabel* status_label() const { return status_label_; }
  QLabel* preview_label() const { return preview_label_; }
  PreviewDescriptionView* preview_description() const { return preview_description_; }
  QSplitter* splitter() const { return splitter_; }
  QMenu* context_menu() const { return context_menu_; }
  QLineEdit* content_keyword_entry() const { return content_kw_var_; }
  QPushButton* undo_button() const { return undo_btn_; }
  QPushButton* refine_button() const { return refine_btn_; }
  QPushButton* select_all_button() const { return select_all_btn_; }
  QPushButton* select_none_button() const { return select_none_btn_; }
  // The toolbar button or menu entry of a command; nullptr where the command has none (or its
  // capability is missing, as "📊 EXCEL" without the workbook writer).
  QPushButton* command_button(ResultCommand command) const;
  QAction* command_action(ResultCommand command) const;

  static constexpr int FILL_STEP_ROWS = 500;
  static constexpr int FILL_STEP_DELAY_MS = 5;
  static constexpr int PREVIEW_DELAY_MS = 50;
  static constexpr int SASH_DELAY_MS = 500;
  static constexpr int BUTTON_REFRESH_DELAY_MS = 200;
  static constexpr int PREVIEW_MIN_WIDTH = 150;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Gives the Undo key to the window's undo even while the content keyword entry has focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_widgets(const std::optional<QString>& total_count,
                      const std::optional<double>& elapsed_time);
  QWidget* create_top_toolbar();
  QWidget* create_bottom_toolbar();
  void create_context_menu();
  void create_table();
  void connect_events();
  // `retitle`: the rows of the opening list set the "hits" title when they arrive.
  void start_row_preparation(bool retitle);
  void on_rows_prepared(const std::shared_ptr<const std::vector<std::string>>& source,
                        ResultRows rows, bool retitle);
  // Appends the next rows after those already in the table.
  void fill_step(int generation);
  void set_initial_sash();
  void on_tree_click(int row);
  void on_tree_double_click(int row);
  void show_context_menu(int row, const QPoint& global_pos);
  void request_preview(const std::string& path);
  // Makes `button` run `command` when clicked and remembers it for command_button().
  void bind_button(QPushButton* button, ResultCommand command);
  void bind_action(QAction* action, ResultCommand command);
  // The selected rows of the table as normalized ranges over tree_data.
  RowRanges selected_ranges() const;

  std::shared_ptr<const std::vector<std::string>> matched_files_;
  std::shared_ptr<const std::vector<std::string>> info_files_;
  ResultRows tree_data_;
  std::optional<ResultColumn> sort_col_;
  bool sort_reverse_ = false;
  int populate_generation_ = 0;
  QString last_status_base_;
  bool closed_ = false;
  RowRanges checked_ranges_;  // rows of tree_data whose mark shows "☑"
  bool fill_pending_ = false;
  std::string last_preview_request_;
  std::vector<HistoryEntry> history_stack_;

  QPushButton* refine_btn_ = nullptr;
  QLineEdit* content_kw_var_ = nullptr;
  QPushButton* undo_btn_ = nullptr;
  QPushButton* select_all_btn_ = nullptr;
  QPushButton* select_none_btn_ = nullptr;
  ResultTableView* tree_ = nullptr;
  ResultTableModel* model_ = nullptr;
  QLabel* preview_label_ = nullptr;
  PreviewDescriptionView* preview_description_ = nullptr;
  QLabel* status_label_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QMenu* context_menu_ = nullptr;
  QShortcut* undo_shortcut_ = nullptr;
  static constexpr std::size_t COMMAND_COUNT = static_cast<std::size_t>(ResultCommand::Count);
  std::array<QPushButton*, COMMAND_COUNT> command_buttons_{};
  std::array<QAction*, COMMAND_COUNT> command_actions_{};
};

}  // namespace tandrel
