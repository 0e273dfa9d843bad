#pragma once
// The main window: header bar, the search form, the button row, the status label and the
// terminal pane. It owns every other window. Main thread only.

#include <array>
#include <functional>

#include <nlohmann/json_fwd.hpp>

#include <QWidget>

#include "search/form_state.h"
#include "search/search_controller.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace tandrel {

class MainWindow final : public QWidget, public SearchForm {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;
  Q_DISABLE_COPY_MOVE(MainWindow)

  // The form as plain values, and back.
  FormState form_state() const override;
  void set_form_state(const FormState& state);

  nlohmann::ordered_json get_current_settings() const;
  // Pours a settings record into the form; a failure is logged as "設定反映エラー: {error}".
  void apply_settings(const nlohmann::ordered_json& record);
  void save_settings_manual();
  void load_settings_manual();
  // Applies AUTOSAVE_FILE from the working directory when it exists; failures are silent.
  void restore_autosave();
  // Writes AUTOSAVE_FILE; false when it could not be written.
  bool write_autosave() const;

  void select_folder_safe(QLineEdit* entry);
  void set_date_shortcut(QLineEdit* entry, QComboBox* shortcuts);

  // SAVE TXT and LOAD TXT run these once the list-file commands are installed.
  void set_list_file_commands(std::function<void()> save_results, std::function<void()> load_txt);

  // The close handler: stop flag, autosave, then the process ends at once with status 0.
  [[noreturn]] void on_closing();

  // SearchForm
  QWidget* form_window() override { return this; }
  void clear_terminal() override;
  void show_searching(bool searching) override;
  void set_status_text(const QString& text) override;

  void append_terminal_line(const QString& line);

  std::array<QLineEdit*, FOLDER_ENTRY_COUNT> folder_entries{};
  std::array<QPushButton*, FOLDER_ENTRY_COUNT> folder_select_buttons{};
  std::array<QLineEdit*, KEYWORD_ENTRY_COUNT> keyword_entries{};
  std::array<QLineEdit*, EXCLUDE_ENTRY_COUNT> exclude_entries{};
  QRadioButton* or_radio = nullptr;
  QRadioButton* and_radio = nullptr;
  QLineEdit* start_date_entry = nullptr;
  QLineEdit* end_date_entry = nullptr;
  QPushButton* start_date_button = nullptr;
  QPushButton* end_date_button = nullptr;
  QComboBox* start_date_shortcuts = nullptr;
  QComboBox* end_date_shortcuts = nullptr;
  QLineEdit* size_min_entry = nullptr;
  QLineEdit* size_max_entry = nullptr;
  QCheckBox* subfolder_check = nullptr;
  QCheckBox* refine_check = nullptr;
  QPushButton* load_settings_btn = nullptr;
  QPushButton* save_settings_btn = nullptr;
  QPushButton* help_btn = nullptr;
  QPushButton* search_btn = nullptr;
  QPushButton* save_txt_btn = nullptr;
  QPushButton* load_txt_btn = nullptr;
  QLabel* file_count_label = nullptr;
  QPlainTextEdit* terminal_text_widget = nullptr;
  // Holds the four form sections; scrolls when the screen is too low for them. The button row,
  // the status label and the terminal sit below it and never scroll away.
  QScrollArea* form_scroll_area = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* build_header();
  QWidget* build_targets_section(QWidget* page);
  QWidget* build_keywords_section(QWidget* page);
  QWidget* build_exclusions_section(QWidget* page);
  QWidget* build_filters_section(QWidget* page);
  QWidget* build_button_row(QWidget* page);
  QWidget* build_terminal_section(QWidget* page);

  std::function<void()> save_results_command_;
  std::function<void()> load_txt_command_;
};

}  // namespace tandrel
