// The main window's form as plain values and as a settings record: manual load and save, and
// the autosave file.

#include "app/main_window.h"
#include "app/settings_record.h"
#include "core/constants.h"
#include "core/dialogs.h"
#include "core/terminal.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>

namespace tandrel {

// Reads every entry of the form into a FormState: the radio pair becomes the text "OR" or "AND"
// and each check box becomes 1 or 0, the integer form the settings record stores.
FormState MainWindow::form_state() const {
  FormState state;
  for (int i = 0; i < FOLDER_ENTRY_COUNT; ++i) state.folders[i] = folder_entries[i]->text();
  for (int i = 0; i < KEYWORD_ENTRY_COUNT; ++i) state.keywords[i] = keyword_entries[i]->text();
  for (int i = 0; i < EXCLUDE_ENTRY_COUNT; ++i) state.exclusions[i] = exclude_entries[i]->text();
  state.search_mode = or_radio->isChecked() ? QStringLiteral("OR") : QStringLiteral("AND");
  state.start_date = start_date_entry->text();
  state.end_date = end_date_entry->text();
  state.size_max = size_max_entry->text();
  state.size_min = size_min_entry->text();
  state.subfolder = subfolder_check->isChecked() ? 1 : 0;
  state.refine_search = refine_check->isChecked() ? 1 : 0;
  return state;
}

// The inverse of form_state. Any mode other than exactly "OR" checks the AND button, so "AND",
// "or" and an empty text all give AND; any non-zero flag checks its box.
void MainWindow::set_form_state(const FormState& state) {
  for (int i = 0; i < FOLDER_ENTRY_COUNT; ++i) folder_entries[i]->setText(state.folders[i]);
  for (int i = 0; i < KEYWORD_ENTRY_COUNT; ++i) keyword_entries[i]->setText(state.keywords[i]);
  for (int i = 0; i < EXCLUDE_ENTRY_COUNT; ++i) exclude_entries[i]->setText(state.exclusions[i]);
  (state.search_mode == QLatin1String("OR") ? or_radio : and_radio)->setChecked(true);
  start_date_entry->setText(state.start_date);
  end_date_entry->setText(state.end_date);
  size_max_entry->setText(state.size_max);
  size_min_entry->setText(state.size_min);
  subfolder_check->setChecked(state.subfolder != 0);
  refine_check->setChecked(state.refine_search != 0);
}

nlohmann::ordered_json MainWindow::get_current_settings() const {
  return settings_record_from_form(form_state());
}

// Starts from the current form so that, when apply_settings_record stops at a missing required
// key, the entries after that key keep what the window already shows.
void MainWindow::apply_settings(const nlohmann::ordered_json& record) {
  FormState state = form_state();
  const std::optional<std::string> failure = apply_settings_record(record, state);
  // Written back even on failure, so the entries poured in before the stop, and the one emptied at
  // it, reach the widgets.
  set_form_state(state);
  // A failed record is only logged; no dialog is shown.
  if (failure) log("設定反映エラー: " + *failure);
}

void MainWindow::save_settings_manual() {
  const std::optional<QString> path =
      dialogs().save_file(this, QString(), QString(), QStringLiteral(".json"));
  // A cancelled dialog gives no path and nothing is written.
  if (!path) return;
  // A failed write is reported only on standard error; the window shows no message.
  if (!write_settings_file(*path, get_current_settings()))
    std::fprintf(stderr, "settings not saved: %s\n", qPrintable(*path));
}

void MainWindow::load_settings_manual() {
  const std::optional<QString> path =
      dialogs().open_file(this, QString(), QStringLiteral("JSON (*.json)"));
  if (!path) return;
  std::string error;
  const std::optional<nlohmann::ordered_json> record = read_settings_file(*path, &error);
  // An unreadable or invalid file leaves the form untouched; the reason read_settings_file gave
  // goes to standard error.
  if (!record) {
    std::fprintf(stderr, "settings not loaded: %s: %s\n", qPrintable(*path), error.c_str());
    return;
  }
  apply_settings(*record);
}

// Runs silently: an absent file returns at once, and with a null error pointer the reason for a
// failed read is dropped, leaving the form as it is.
void MainWindow::restore_autosave() {
  const QString path = QString::fromLatin1(AUTOSAVE_FILE);
  if (!QFile::exists(path)) return;
  // The program's own file, which it only ever writes as a regular file: a link put in its
  // place is not followed.
  if (const std::optional<nlohmann::ordered_json> record = read_settings_file(path, nullptr, FinalLink::Refuse))
    apply_settings(*record);
}

// Saves the form as it is now and returns the writer's result, so the caller decides what a
// failure means.
bool MainWindow::write_autosave() const {
  return write_settings_file(QString::fromLatin1(AUTOSAVE_FILE), get_current_settings());
}

}  // namespace tandrel
