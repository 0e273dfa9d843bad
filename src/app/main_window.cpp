/*
 * Builds the main window and serves as the form that searches report to. The constructor stacks
 * the header bar and a coloured strip, then a FormOverTerminal holding the scrolling form, the
 * fixed action row and the terminal pane. It then sizes the window to the screen and installs the
 * terminal sink and the main-window hooks; the destructor removes both. Terminal lines reach the
 * pane through that sink. Closing the window runs on_closing, which stops any search, writes the
 * autosave, releases child processes and temporary folders, and ends the process without returning
 * to the event loop.
 */
#include "app/main_window.h"

#include "app/date_shortcuts.h"
#include "app/form_over_terminal.h"
#include "app/form_widgets.h"
#include "core/constants.h"
#include "core/dialogs.h"
#include "core/terminal.h"
#include "platform/exit_cleanup.h"
#include "search/window_registry.h"
#include "ui/widget_style.h"
#include "ui/window_accessibility.h"
#include "ui/window_placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace tandrel {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("main_window"));
  setWindowTitle(QStringLiteral("Tandrel V8.75"));
  paint_background(this, CLR_BG);
  // Labels get a transparent background so they show the colour painted on whatever holds them.
  setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
  expose_open_menus(this);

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
  // Each section gets 5 px above and below it, so neighbouring sections end up 10 px apart.
  for (QWidget* section : {build_targets_section(page), build_keywords_section(page),
                           build_exclusions_section(page), build_filters_section(page)}) {
    content->addSpacing(5);
    content->addWidget(section);
    content->addSpacing(5);
  }
  // setWidget comes after the page is filled. With widgetResizable set, the page follows the
  // viewport's width and scrolls only vertically when it is taller.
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
  // Stretch 1 gives the form, the action row and the terminal all the height below the header and
  // the strip.
  root->addWidget(new FormOverTerminal(form_scroll_area, actions, terminal_holder, this), 1);

  resize_to_fit_screen(this, QSize(680, 980));

  // Both the sink and the hooks capture `this`, so they are installed only after every section is
  // built. For example, refine_check must already exist here.
  set_terminal_sink([this](const QString& line) { append_terminal_line(line); });
  // The first hook sets the refine check box; the second brings this window forward and gives it
  // the focus.
  set_main_window_hooks({[this](bool on) { refine_check->setChecked(on); },
                         [this] {
                           activateWindow();
                           setFocus(Qt::OtherFocusReason);
                         }});
}

MainWindow::~MainWindow() {
  // Cleared here so that no later terminal line or hook call reaches a destroyed window.
  set_terminal_sink(nullptr);
  set_main_window_hooks({});
}

void MainWindow::select_folder_safe(QLineEdit* entry) {
  const std::optional<QString> chosen = dialogs().choose_folder(this, QStringLiteral("フォルダを選択"));
  // A cancelled dialog or an empty choice leaves the entry as it was.
  if (!chosen || chosen->isEmpty()) return;
  // The path gets forward slashes, and "." and ".." are resolved with no trailing slash:
  // "C:\a\..\b\" becomes "C:/b".
  entry->setText(QDir::cleanPath(QDir::fromNativeSeparators(*chosen)));
}

void MainWindow::set_date_shortcut(QLineEdit* entry, QComboBox* shortcuts) {
  const std::optional<QDate> date =
      date_for_shortcut(shortcuts->currentText(), QDate::currentDate());
  // A choice that date_for_shortcut does not map to a date leaves the entry unchanged.
  if (date) entry->setText(date_entry_text(*date));
}

void MainWindow::set_list_file_commands(std::function<void()> save_results,
                                        std::function<void()> load_txt) {
  // Until this is called, both functions are empty and the SAVE TXT and LOAD TXT buttons do
  // nothing.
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
  // The text goes in through a separate cursor on the document rather than the widget's own
  // cursor.
  end.movePosition(QTextCursor::End);
  end.insertText(line + QLatin1Char('\n'));
  QScrollBar* bar = terminal_text_widget->verticalScrollBar();
  // Jumps to the newest line after every append.
  bar->setValue(bar->maximum());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Accepted first, because on_closing never returns.
  event->accept();
  on_closing();
}

void MainWindow::on_closing() {
  // The stop flag is raised before anything else so that running workers see it.
  search_stop_event() = true;
  is_searching() = false;
  // Its result is not checked; the process ends whether or not the autosave was written.
  write_autosave();
  // Flushed by hand because _Exit ends the process without flushing stdio buffers.
  std::fflush(stdout);
  std::fflush(stderr);
  // No thumbnailer or `find` (nor what they started) and no temporary folder outlives the window.
  release_before_exit();
  // Workers are abandoned on purpose: nothing may keep a closed application alive.
  std::_Exit(0);
}

}  // namespace tandrel
