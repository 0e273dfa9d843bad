#include "app/main_window.h"

#include "app/date_picker.h"
#include "app/date_shortcuts.h"
#include "app/form_over_terminal.h"
#include "app/help_window.h"
#include "app/settings_record.h"
#include "core/constants.h"
#include "core/dialogs.h"
#include "core/terminal.h"
#include "platform/exit_cleanup.h"
#include "search/window_registry.h"
#include "ui/widget_style.h"
#include "ui/window_placement.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace tandrel {
namespace {

const QString SEARCH_IDLE_TEXT = QStringLiteral("  SEARCH EXECUTE  ");
const QString SEARCH_RUNNING_TEXT = QStringLiteral("  STOP SEARCH  ");
constexpr int TERMINAL_MIN_LINES = 3;

// A labelled section of the form: its title above a body with the given inner margins.
struct Section {
  QWidget* frame;
  QVBoxLayout* body;
};

Section make_section(QWidget* parent, const QString& title, const char* title_colour,
                     int margin_x, int margin_y) {
  auto* frame = new QWidget(parent);
  auto* outer = new QVBoxLayout(frame);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* label = new QLabel(title, frame);
  label->setFont(FONT_BOLD());
  label->setStyleSheet(QStringLiteral("color: %1;").arg(title_colour));
  outer->addWidget(label);
  auto* body = new QVBoxLayout();
  body->setContentsMargins(margin_x, margin_y, margin_x, margin_y);
  body->setSpacing(0);
  outer->addLayout(body, 1);
  return {frame, body};
}

// Folder entries keep 3 px of inner space above and below their text; the keyword and
// exclusion grids use the same entry without it.
QLineEdit* make_form_entry(QWidget* parent, int inner_space_y) {
  auto* entry = new QLineEdit(parent);
  entry->setFont(FONT_MAIN());
  entry->setFrame(false);
  entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none;"
                                      " padding: %3px 2px; }")
                           .arg(CLR_ENTRY, CLR_WHITE)
                           .arg(inner_space_y));
  return entry;
}

// Date and size entries: the same colours in the application's default font.
QLineEdit* make_filter_entry(QWidget* parent, int characters) {
  auto* entry = new QLineEdit(parent);
  entry->setFont(QApplication::font());
  entry->setFrame(false);
  entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none;"
                                      " padding: 2px; }")
                           .arg(CLR_ENTRY, CLR_WHITE));
  entry->setFixedWidth(width_in_characters(entry->font(), characters) + 4);
  return entry;
}

QLabel* make_gray_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_GRAY));
  return label;
}

// Check boxes and radio buttons draw their indicator in the palette's Base colour.
void style_choice(QAbstractButton* button, const char* text_colour, const char* indicator) {
  QPalette palette = button->palette();
  palette.setColor(QPalette::WindowText, QColor(text_colour));
  palette.setColor(QPalette::Base, QColor(indicator));
  palette.setColor(QPalette::Text, QColor(CLR_TEXT));
  palette.setColor(QPalette::Window, QColor(CLR_BG));
  button->setPalette(palette);
}

void style_search_button(QPushButton* button, bool searching) {
  button->setText(searching ? SEARCH_RUNNING_TEXT : SEARCH_IDLE_TEXT);
  style_flat_button(button, searching ? CLR_EXCL : CLR_ACCENT, CLR_BLACK);
}

// Three entries side by side sharing the width equally, as in the keyword grid.
void add_entry_grid(QGridLayout* grid, QLineEdit** entries, int count, QWidget* parent) {
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(10);
  grid->setContentsMargins(3, 5, 3, 5);
  for (int i = 0; i < count; ++i) {
    entries[i] = make_form_entry(parent, 0);
    grid->addWidget(entries[i], i / 3, i % 3);
  }
  for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("main_window"));
  setWindowTitle(QStringLiteral("Tandrel V8.75"));
  paint_background(this, CLR_BG);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(build_header());

  auto* strip = new QWidget(this);
  strip->setFixedHeight(3);
  paint_background(strip, CLR_POKE_BORDER);
  root->addWidget(strip);

  // The form scrolls when the screen is too low for it and a few terminal lines.
  form_scroll_area = new QScrollArea(this);
  form_scroll_area->setObjectName(QStringLiteral("form_scroll_area"));
  form_scroll_area->setFrameShape(QFrame::NoFrame);
  form_scroll_area->setWidgetResizable(true);
  paint_background(form_scroll_area->viewport(), CLR_BG);
  auto* page = new QWidget(form_scroll_area);
  paint_background(page, CLR_BG);
  auto* content = new QVBoxLayout(page);
  content->setContentsMargins(15, 10, 15, 0);
  content->setSpacing(0);
  for (QWidget* section : {build_targets_section(page), build_keywords_section(page),
                           build_exclusions_section(page), build_filters_section(page)}) {
    content->addSpacing(5);
    content->addWidget(section);
    content->addSpacing(5);
  }
  form_scroll_area->setWidget(page);

  // The button row and the status label stay in view below the form, however low the screen.
  auto* actions = new QWidget(this);
  actions->setObjectName(QStringLiteral("action_row"));
  auto* action_column = new QVBoxLayout(actions);
  action_column->setContentsMargins(15, 10, 15, 0);
  action_column->setSpacing(0);
  action_column->addWidget(build_button_row(actions));
  action_column->addSpacing(10);
  file_count_label = new QLabel(QStringLiteral("Ready"), actions);
  file_count_label->setObjectName(QStringLiteral("file_count_label"));
  file_count_label->setFont(FONT_MAIN());
  file_count_label->setAlignment(Qt::AlignCenter);
  file_count_label->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_GRAY));
  action_column->addWidget(file_count_label);

  auto* terminal_holder = new QWidget(this);
  auto* terminal_margins = new QVBoxLayout(terminal_holder);
  terminal_margins->setContentsMargins(15, 10, 15, 10);
  terminal_margins->addWidget(build_terminal_section(terminal_holder));
  root->addWidget(new FormOverTerminal(form_scroll_area, actions, terminal_holder, this), 1);

  resize_to_fit_screen(this, QSize(680, 980));

  set_terminal_sink([this](const QString& line) { append_terminal_line(line); });
  set_main_window_hooks({[this](bool on) { refine_check->setChecked(on); },
                         [this] {
                           activateWindow();
                           setFocus(Qt::OtherFocusReason);
                         }});
}

MainWindow::~MainWindow() {
  set_terminal_sink(nullptr);
  set_main_window_hooks({});
}

QWidget* MainWindow::build_header() {
  auto* header = new QWidget(this);
  paint_background(header, CLR_POKE_RED);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(15, 10, 15, 10);
  row->setSpacing(0);

  auto make_header_button = [header](const QString& text) {
    auto* button = new QPushButton(text, header);
    button->setFont(FONT_BOLD());
    style_flat_button(button, CLR_POKE_BTN, CLR_BLACK);
    return button;
  };
  load_settings_btn = make_header_button(QStringLiteral("📁 設定読込"));
  save_settings_btn = make_header_button(QStringLiteral("💾 設定保存"));
  help_btn = make_header_button(QStringLiteral("❓ ヘルプ"));
  row->addSpacing(2);
  row->addWidget(load_settings_btn);
  row->addSpacing(4);
  row->addWidget(save_settings_btn);
  row->addSpacing(22);
  row->addWidget(help_btn);
  row->addSpacing(2);
  row->addStretch(1);

  auto* title = new QLabel(QStringLiteral("Tandrel PRO - V8.75"), header);
  title->setFont(FONT_TITLE());
  title->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_WHITE));
  row->addWidget(title);

  connect(load_settings_btn, &QPushButton::clicked, this, [this] { load_settings_manual(); });
  connect(save_settings_btn, &QPushButton::clicked, this, [this] { save_settings_manual(); });
  connect(help_btn, &QPushButton::clicked, this, [this] { show_help_window(this); });
  return header;
}

QWidget* MainWindow::build_targets_section(QWidget* page) {
  Section section = make_section(page, QStringLiteral(" 📁 SEARCH TARGETS "), CLR_ACCENT, 10, 5);
  for (int i = 0; i < FOLDER_ENTRY_COUNT; ++i) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(5);
    folder_entries[i] = make_form_entry(section.frame, 3);
    folder_select_buttons[i] = new QPushButton(QStringLiteral("SELECT"), section.frame);
    style_flat_button(folder_select_buttons[i], QStringLiteral("#333"), CLR_BLACK, 10);
    row->addWidget(folder_entries[i], 1);
    row->addWidget(folder_select_buttons[i]);
    section.body->addLayout(row);
    QLineEdit* entry = folder_entries[i];
    connect(folder_select_buttons[i], &QPushButton::clicked, this,
            [this, entry] { select_folder_safe(entry); });
  }

  auto* checks = new QHBoxLayout();
  checks->setContentsMargins(0, 5, 0, 5);
  checks->setSpacing(0);
  subfolder_check = new QCheckBox(QStringLiteral("サブフォルダ探索"), section.frame);
  style_choice(subfolder_check, CLR_TEXT, CLR_CARD);
  subfolder_check->setChecked(true);
  refine_check = new QCheckBox(QStringLiteral("絞り込み検索 (前回の結果から)"), section.frame);
  refine_check->setFont(FONT_BOLD());
  style_choice(refine_check, CLR_REFINE_ACTIVE, CLR_CARD);
  checks->addWidget(subfolder_check);
  checks->addSpacing(20);
  checks->addWidget(refine_check);
  checks->addStretch(1);
  section.body->addLayout(checks);
  return section.frame;
}

QWidget* MainWindow::build_keywords_section(QWidget* page) {
  Section section =
      make_section(page, QStringLiteral(" 🔍 KEYWORDS & CONTENT "), CLR_ACCENT, 10, 5);
  auto* grid = new QGridLayout();
  add_entry_grid(grid, keyword_entries.data(), KEYWORD_ENTRY_COUNT, section.frame);
  section.body->addLayout(grid);

  auto* modes = new QHBoxLayout();
  modes->setSpacing(0);
  or_radio = new QRadioButton(QStringLiteral("OR検索"), section.frame);
  and_radio = new QRadioButton(QStringLiteral("AND検索"), section.frame);
  for (QRadioButton* radio : {or_radio, and_radio}) style_choice(radio, CLR_TEXT, "#333");
  auto* group = new QButtonGroup(section.frame);
  group->addButton(or_radio);
  group->addButton(and_radio);
  and_radio->setChecked(true);
  modes->addWidget(or_radio);
  modes->addSpacing(20);
  modes->addWidget(and_radio);
  modes->addStretch(1);
  section.body->addLayout(modes);
  return section.frame;
}

QWidget* MainWindow::build_exclusions_section(QWidget* page) {
  Section section = make_section(page, QStringLiteral(" 🚫 EXCLUDE KEYWORDS "), CLR_EXCL, 10, 5);
  auto* grid = new QGridLayout();
  add_entry_grid(grid, exclude_entries.data(), EXCLUDE_ENTRY_COUNT, section.frame);
  section.body->addLayout(grid);
  return section.frame;
}

QWidget* MainWindow::build_filters_section(QWidget* page) {
  Section section =
      make_section(page, QStringLiteral(" ⚙️ SETTINGS & FILTERS "), CLR_ACCENT, 10, 5);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(6);

  auto add_date_row = [&](int first_column, const QString& label, QLineEdit*& entry,
                          QPushButton*& picker, QComboBox*& shortcuts) {
    grid->addWidget(make_gray_label(label, section.frame), 0, first_column);
    entry = make_filter_entry(section.frame, 12);
    grid->addWidget(entry, 0, first_column + 1);
    picker = new QPushButton(QStringLiteral("📅"), section.frame);
    style_flat_button(picker, QStringLiteral("#333"), CLR_BLACK, 3);
    auto* picker_box = new QHBoxLayout();
    picker_box->setContentsMargins(5, 0, 5, 0);
    picker_box->addWidget(picker);
    grid->addLayout(picker_box, 0, first_column + 2);
    shortcuts = new QComboBox(section.frame);
    shortcuts->addItems(date_shortcut_choices());
    shortcuts->setFixedWidth(width_in_characters(shortcuts->font(), 12));
    auto* shortcut_box = new QHBoxLayout();
    shortcut_box->setContentsMargins(5, 0, 5, 0);
    shortcut_box->addWidget(shortcuts);
    grid->addLayout(shortcut_box, 0, first_column + 3);

    QLineEdit* target = entry;
    QComboBox* box = shortcuts;
    connect(picker, &QPushButton::clicked, this,
            [this, target, picker] { open_date_picker(this, target, picker); });
    connect(shortcuts, &QComboBox::textActivated, this,
            [this, target, box] { set_date_shortcut(target, box); });
  };
  add_date_row(0, QStringLiteral("開始:"), start_date_entry, start_date_button,
               start_date_shortcuts);
  add_date_row(4, QStringLiteral("終了:"), end_date_entry, end_date_button, end_date_shortcuts);

  grid->addWidget(make_gray_label(QStringLiteral("最小(MB):"), section.frame), 1, 0);
  size_min_entry = make_filter_entry(section.frame, 10);
  grid->addWidget(size_min_entry, 1, 1, Qt::AlignLeft);
  grid->addWidget(make_gray_label(QStringLiteral("最大(MB):"), section.frame), 1, 4);
  size_max_entry = make_filter_entry(section.frame, 10);
  grid->addWidget(size_max_entry, 1, 5, Qt::AlignLeft);
  auto* hint = new QLabel(QStringLiteral(" (1KB=0.001)"), section.frame);
  hint->setFont(make_font(QStringLiteral("Arial"), 8));
  hint->setStyleSheet(QStringLiteral("color: #555;"));
  grid->addWidget(hint, 1, 6, 1, 2, Qt::AlignLeft);
  grid->setColumnStretch(8, 1);

  section.body->addLayout(grid);
  return section.frame;
}

QWidget* MainWindow::build_button_row(QWidget* page) {
  auto* row_widget = new QWidget(page);
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  search_btn = new QPushButton(row_widget);
  search_btn->setObjectName(QStringLiteral("search_btn"));
  const QFont search_font = make_font(QStringLiteral("Hiragino Sans"), 14, true);
  search_btn->setFont(search_font);
  search_btn->setCursor(Qt::PointingHandCursor);
  // Only a click starts a search: the button never takes the keyboard focus, so no key does.
  search_btn->setFocusPolicy(Qt::NoFocus);
  search_btn->setFixedSize(width_in_characters(search_font, 20) + 12,
                           QFontMetrics(search_font).lineSpacing() * 2 + 8);
  style_search_button(search_btn, false);

  save_txt_btn = new QPushButton(QStringLiteral("SAVE TXT"), row_widget);
  load_txt_btn = new QPushButton(QStringLiteral("LOAD TXT"), row_widget);
  for (QPushButton* button : {save_txt_btn, load_txt_btn}) {
    button->setFont(FONT_BOLD());
    style_flat_button(button, CLR_SUCCESS, CLR_BLACK);
  }

  row->addStretch(1);
  row->addSpacing(10);
  row->addWidget(search_btn);
  row->addSpacing(12);
  row->addWidget(save_txt_btn);
  row->addSpacing(4);
  row->addWidget(load_txt_btn);
  row->addSpacing(2);
  row->addStretch(1);

  connect(search_btn, &QPushButton::clicked, this, [this] { on_button_click(*this); });
  connect(save_txt_btn, &QPushButton::clicked, this, [this] {
    if (save_results_command_) save_results_command_();
  });
  connect(load_txt_btn, &QPushButton::clicked, this, [this] {
    if (load_txt_command_) load_txt_command_();
  });
  return row_widget;
}

QWidget* MainWindow::build_terminal_section(QWidget* page) {
  Section section =
      make_section(page, QStringLiteral(" 💻 TERMINAL OUTPUT "), CLR_ACCENT, 5, 5);
  terminal_text_widget = new QPlainTextEdit(section.frame);
  terminal_text_widget->setObjectName(QStringLiteral("terminal_text_widget"));
  terminal_text_widget->setReadOnly(true);
  terminal_text_widget->setFont(FONT_TERMINAL());
  terminal_text_widget->setFrameShape(QFrame::NoFrame);
  terminal_text_widget->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  terminal_text_widget->setWordWrapMode(QTextOption::WordWrap);
  terminal_text_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  terminal_text_widget->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                                          .arg(CLR_TERMINAL_BG, CLR_TERMINAL_FG));
  // The pane takes the window's spare height; on a low screen it gives way down to a few lines
  // before the form starts to scroll.
  terminal_text_widget->setMinimumHeight(QFontMetrics(FONT_TERMINAL()).lineSpacing() *
                                             TERMINAL_MIN_LINES + 8);
  terminal_text_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  section.body->addWidget(terminal_text_widget, 1);
  return section.frame;
}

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

void MainWindow::apply_settings(const nlohmann::ordered_json& record) {
  FormState state = form_state();
  const std::optional<std::string> failure = apply_settings_record(record, state);
  set_form_state(state);
  if (failure) log("設定反映エラー: " + *failure);
}

void MainWindow::save_settings_manual() {
  const std::optional<QString> path =
      dialogs().save_file(this, QString(), QString(), QStringLiteral(".json"));
  if (!path) return;
  if (!write_settings_file(*path, get_current_settings()))
    std::fprintf(stderr, "settings not saved: %s\n", qPrintable(*path));
}

void MainWindow::load_settings_manual() {
  const std::optional<QString> path =
      dialogs().open_file(this, QString(), QStringLiteral("JSON (*.json)"));
  if (!path) return;
  std::string error;
  const std::optional<nlohmann::ordered_json> record = read_settings_file(*path, &error);
  if (!record) {
    std::fprintf(stderr, "settings not loaded: %s: %s\n", qPrintable(*path), error.c_str());
    return;
  }
  apply_settings(*record);
}

void MainWindow::restore_autosave() {
  const QString path = QString::fromLatin1(AUTOSAVE_FILE);
  if (!QFile::exists(path)) return;
  if (const std::optional<nlohmann::ordered_json> record = read_settings_file(path))
    apply_settings(*record);
}

bool MainWindow::write_autosave() const {
  return write_settings_file(QString::fromLatin1(AUTOSAVE_FILE), get_current_settings());
}

void MainWindow::select_folder_safe(QLineEdit* entry) {
  const std::optional<QString> chosen = dialogs().choose_folder(this, QStringLiteral("フォルダを選択"));
  if (!chosen || chosen->isEmpty()) return;
  entry->setText(QDir::cleanPath(QDir::fromNativeSeparators(*chosen)));
}

void MainWindow::set_date_shortcut(QLineEdit* entry, QComboBox* shortcuts) {
  const std::optional<QDate> date =
      date_for_shortcut(shortcuts->currentText(), QDate::currentDate());
  if (date) entry->setText(date_entry_text(*date));
}

void MainWindow::set_list_file_commands(std::function<void()> save_results,
                                        std::function<void()> load_txt) {
  save_results_command_ = std::move(save_results);
  load_txt_command_ = std::move(load_txt);
}

void MainWindow::clear_terminal() { terminal_text_widget->clear(); }

void MainWindow::show_searching(bool searching) { style_search_button(search_btn, searching); }

void MainWindow::set_status_text(const QString& text) { file_count_label->setText(text); }

void MainWindow::append_terminal_line(const QString& line) {
  // Every line ends with its own line break, so copying the whole pane gives the last line
  // its line feed as well.
  QTextCursor end(terminal_text_widget->document());
  end.movePosition(QTextCursor::End);
  end.insertText(line + QLatin1Char('\n'));
  QScrollBar* bar = terminal_text_widget->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  on_closing();
}

void MainWindow::on_closing() {
  search_stop_event() = true;
  is_searching() = false;
  write_autosave();
  std::fflush(stdout);
  std::fflush(stderr);
  // No thumbnailer or `find` (nor what they started) and no temporary folder outlives the window.
  release_before_exit();
  // Workers are abandoned on purpose: nothing may keep a closed application alive.
  std::_Exit(0);
}

}  // namespace tandrel
