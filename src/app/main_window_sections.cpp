// The main window's header bar and the sections of its form, built once by the constructor.

#include "app/date_picker.h"
#include "app/date_shortcuts.h"
#include "app/form_widgets.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "core/constants.h"
#include "search/search_controller.h"
#include "ui/widget_style.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tandrel {
namespace {

// The terminal pane's minimum height in lines, set in build_terminal_section.
constexpr int TERMINAL_MIN_LINES = 3;

}  // namespace

QWidget* MainWindow::build_header() {
  auto* header = new QWidget(this);
  paint_background(header, CLR_POKE_RED);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(15, 10, 15, 10);
  row->setSpacing(0);

  // Every header button shares the bold font and the same flat colours; only its text differs.
  auto make_header_button = [header](const QString& text) {
    auto* button = new QPushButton(text, header);
    button->setFont(FONT_BOLD());
    style_flat_button(button, CLR_POKE_BTN, CLR_BLACK);
    return button;
  };
  load_settings_btn = make_header_button(QStringLiteral("📁 設定読込"));
  save_settings_btn = make_header_button(QStringLiteral("💾 設定保存"));
  help_btn = make_header_button(QStringLiteral("❓ ヘルプ"));
  // The spacing gives 2 px at each end, 4 px between the two settings buttons and 22 px before
  // help. The stretch then pushes the title to the right edge.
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
  // Each click opens one more help window owned by this window.
  connect(help_btn, &QPushButton::clicked, this, [this] { show_help_window(this); });
  return header;
}

QWidget* MainWindow::build_targets_section(QWidget* page) {
  FormSection section = make_form_section(page, QStringLiteral(" 📁 SEARCH TARGETS "), CLR_ACCENT, 10, 5);
  for (int i = 0; i < FOLDER_ENTRY_COUNT; ++i) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(5);
    // Folder entries use the 3 px of inner space above and below their text.
    folder_entries[i] = make_form_entry(section.frame, 3);
    folder_entries[i]->setAccessibleName(QStringLiteral("SEARCH TARGETS フォルダ%1").arg(i + 1));
    folder_select_buttons[i] = new QPushButton(QStringLiteral("SELECT"), section.frame);
    folder_select_buttons[i]->setAccessibleName(QStringLiteral("SELECT フォルダ%1").arg(i + 1));
    style_flat_button(folder_select_buttons[i], QStringLiteral("#333"), CLR_BLACK, 10);
    row->addWidget(folder_entries[i], 1);
    row->addWidget(folder_select_buttons[i]);
    section.body->addLayout(row);
    QLineEdit* entry = folder_entries[i];
    // The entry pointer is copied into the lambda so each SELECT button fills the entry on its own
    // row.
    connect(folder_select_buttons[i], &QPushButton::clicked, this,
            [this, entry] { select_folder_safe(entry); });
  }

  auto* checks = new QHBoxLayout();
  checks->setContentsMargins(0, 5, 0, 5);
  checks->setSpacing(0);
  subfolder_check = new QCheckBox(QStringLiteral("サブフォルダ探索"), section.frame);
  style_choice(subfolder_check, CLR_TEXT, CLR_CARD);
  // Subfolder search starts switched on; refine starts unchecked and is drawn in its own colour.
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
  FormSection section =
      make_form_section(page, QStringLiteral(" 🔍 KEYWORDS & CONTENT "), CLR_ACCENT, 10, 5);
  auto* grid = new QGridLayout();
  // Fills keyword_entries in place, three per row, named "KEYWORDS キーワード1" onward.
  add_entry_grid(grid, keyword_entries.data(), KEYWORD_ENTRY_COUNT, section.frame,
                 QStringLiteral("KEYWORDS キーワード"));
  section.body->addLayout(grid);

  auto* modes = new QHBoxLayout();
  modes->setSpacing(0);
  or_radio = new QRadioButton(QStringLiteral("OR検索"), section.frame);
  and_radio = new QRadioButton(QStringLiteral("AND検索"), section.frame);
  for (QRadioButton* radio : {or_radio, and_radio}) style_choice(radio, CLR_TEXT, "#333");
  // The group makes the two radio buttons exclusive, so OR and AND cannot both be chosen.
  auto* group = new QButtonGroup(section.frame);
  group->addButton(or_radio);
  group->addButton(and_radio);
  // AND is the starting search mode.
  and_radio->setChecked(true);
  modes->addWidget(or_radio);
  modes->addSpacing(20);
  modes->addWidget(and_radio);
  modes->addStretch(1);
  section.body->addLayout(modes);
  return section.frame;
}

QWidget* MainWindow::build_exclusions_section(QWidget* page) {
  FormSection section = make_form_section(page, QStringLiteral(" 🚫 EXCLUDE KEYWORDS "), CLR_EXCL, 10, 5);
  auto* grid = new QGridLayout();
  // Same three-column grid as the keywords, for exclude_entries.
  add_entry_grid(grid, exclude_entries.data(), EXCLUDE_ENTRY_COUNT, section.frame,
                 QStringLiteral("EXCLUDE KEYWORDS 除外キーワード"));
  section.body->addLayout(grid);
  return section.frame;
}

QWidget* MainWindow::build_filters_section(QWidget* page) {
  FormSection section =
      make_form_section(page, QStringLiteral(" ⚙️ SETTINGS & FILTERS "), CLR_ACCENT, 10, 5);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(6);

  // `name` is what the label says: "開始" for "開始:".
  auto add_date_row = [&](int first_column, const QString& name, QLineEdit*& entry,
                          QPushButton*& picker, QComboBox*& shortcuts) {
    entry = make_filter_entry(section.frame, 12);
    // For "開始" the label reads "開始:" and the entry's accessible name is "開始日".
    grid->addWidget(labelled(entry, name + QStringLiteral(":"), name + QStringLiteral("日"),
                             section.frame),
                    0, first_column);
    grid->addWidget(entry, 0, first_column + 1);
    picker = new QPushButton(QStringLiteral("📅"), section.frame);
    picker->setAccessibleName(name + QStringLiteral("日をカレンダーで選ぶ"));
    style_flat_button(picker, QStringLiteral("#333"), CLR_BLACK, 3);
    auto* picker_box = new QHBoxLayout();
    picker_box->setContentsMargins(5, 0, 5, 0);
    picker_box->addWidget(picker);
    grid->addLayout(picker_box, 0, first_column + 2);
    shortcuts = new QComboBox(section.frame);
    shortcuts->setAccessibleName(name + QStringLiteral("日の候補"));
    // On Linux a screen reader reads a combo box's current choice as its name and its purpose
    // from the label related to it; the box explains itself on screen, so that label stays hidden.
    auto* shortcuts_label = new QLabel(shortcuts->accessibleName(), section.frame);
    shortcuts_label->setBuddy(shortcuts);
    shortcuts_label->hide();
    shortcuts->addItems(date_shortcut_choices());
    // Fixed at 12 characters of the box's own font, whatever the longest choice is.
    shortcuts->setFixedWidth(width_in_characters(shortcuts->font(), 12));
    auto* shortcut_box = new QHBoxLayout();
    shortcut_box->setContentsMargins(5, 0, 5, 0);
    shortcut_box->addWidget(shortcuts);
    grid->addLayout(shortcut_box, 0, first_column + 3);

    // Copies of the pointers for the lambdas below, since entry and shortcuts are references to
    // members.
    QLineEdit* target = entry;
    QComboBox* box = shortcuts;
    connect(picker, &QPushButton::clicked, this,
            [this, target, picker] { open_date_picker(this, target, picker); });
    // textActivated fires on each pick, even of the current item again, so choosing the same
    // shortcut sets the date anew.
    connect(shortcuts, &QComboBox::textActivated, this,
            [this, target, box] { set_date_shortcut(target, box); });
  };
  add_date_row(0, QStringLiteral("開始"), start_date_entry, start_date_button,
               start_date_shortcuts);
  add_date_row(4, QStringLiteral("終了"), end_date_entry, end_date_button, end_date_shortcuts);

  size_min_entry = make_filter_entry(section.frame, 10);
  grid->addWidget(labelled(size_min_entry, QStringLiteral("最小(MB):"), QStringLiteral("最小(MB)"),
                           section.frame),
                  1, 0);
  // Left-aligned so the fixed-width entry sits at the start of its cell instead of being centred.
  grid->addWidget(size_min_entry, 1, 1, Qt::AlignLeft);
  size_max_entry = make_filter_entry(section.frame, 10);
  grid->addWidget(labelled(size_max_entry, QStringLiteral("最大(MB):"), QStringLiteral("最大(MB)"),
                           section.frame),
                  1, 4);
  // The maximum size lines up under the end-date row: label in column 4, entry in column 5.
  grid->addWidget(size_max_entry, 1, 5, Qt::AlignLeft);
  auto* hint = new QLabel(QStringLiteral(" (1KB=0.001)"), section.frame);
  hint->setFont(make_font(QStringLiteral("Arial"), 8));
  hint->setStyleSheet(QStringLiteral("color: #555;"));
  // The hint spans columns 6 and 7, under the end row's picker and shortcut box.
  grid->addWidget(hint, 1, 6, 1, 2, Qt::AlignLeft);
  // Column 8 is left empty and takes all spare width, keeping both rows packed to the left.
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
  // Takes the focus in the Tab order like every button, so Space presses it; Return does not (a
  // button outside a dialog is never a default button), and no shortcut starts a search.
  search_btn->setFocusPolicy(Qt::StrongFocus);
  // The button has a fixed size so switching between the idle and running labels never resizes the
  // row. Its width is 20 characters plus 12 px, and its height is two lines plus 8 px: with a 20
  // px line spacing it is 48 px tall.
  search_btn->setFixedSize(width_in_characters(search_font, 20) + 12,
                           QFontMetrics(search_font).lineSpacing() * 2 + 8);
  // Starts in the idle state, which also sets its text.
  style_search_button(search_btn, false);

  save_txt_btn = new QPushButton(QStringLiteral("SAVE TXT"), row_widget);
  load_txt_btn = new QPushButton(QStringLiteral("LOAD TXT"), row_widget);
  for (QPushButton* button : {save_txt_btn, load_txt_btn}) {
    button->setFont(FONT_BOLD());
    style_flat_button(button, CLR_SUCCESS, CLR_BLACK);
  }

  // The stretches on both sides centre the three buttons in the row.
  row->addStretch(1);
  row->addSpacing(10);
  row->addWidget(search_btn);
  row->addSpacing(12);
  row->addWidget(save_txt_btn);
  row->addSpacing(4);
  row->addWidget(load_txt_btn);
  row->addSpacing(2);
  row->addStretch(1);

  // Passes the window itself as the form the search reads from and reports to.
  connect(search_btn, &QPushButton::clicked, this, [this] { on_button_click(*this); });
  connect(save_txt_btn, &QPushButton::clicked, this, [this] {
    // The command may still be unset; see set_list_file_commands.
    if (save_results_command_) save_results_command_();
  });
  connect(load_txt_btn, &QPushButton::clicked, this, [this] {
    if (load_txt_command_) load_txt_command_();
  });
  return row_widget;
}

QWidget* MainWindow::build_terminal_section(QWidget* page) {
  FormSection section =
      make_form_section(page, QStringLiteral(" 💻 TERMINAL OUTPUT "), CLR_ACCENT, 5, 5);
  terminal_text_widget = new QPlainTextEdit(section.frame);
  terminal_text_widget->setObjectName(QStringLiteral("terminal_text_widget"));
  terminal_text_widget->setAccessibleName(QStringLiteral("TERMINAL OUTPUT 実行ログ"));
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
  // Stretch 1 lets the pane fill the section's body below its title.
  section.body->addWidget(terminal_text_widget, 1);
  return section.frame;
}

}  // namespace tandrel
