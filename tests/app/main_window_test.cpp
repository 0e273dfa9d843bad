/*
 * Drives the main window, its help window, the date picker and the edit menu through real Qt
 * events, and checks the form, the terminal pane, the settings files and the layout. Tests under
 * InWorkingDir run in an empty temporary working directory, where the autosave file is read and
 * written, and run queued UI tasks on entry and exit so terminal lines land in the window of their
 * own test. Path and yes/no dialogs are answered by ScriptedDialogs, which hands out its answers
 * in order and records each call. Pop-up windows are found by object name among top-level widgets
 * that appeared after a click, and QPointer shows that they delete themselves once posted deferred
 * deletes run.
 */
#include "app/application.h"
#include "app/edit_menu.h"
#include "app/help_text.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "app/settings_record.h"
#include "core/japanese_line_breaks.h"
#include "core/window_geometry.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "search/search_controller.h"
#include "search/window_registry.h"
#include "support/accessible_names.h"
#include "support/scripted_dialogs.h"
#include "ui/window_placement.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QKeyEvent>

namespace tandrel {
namespace {

using testing::ScriptedDialogs;

// A missing or unopenable file reads as empty.
QByteArray read_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Each terminal line ends with a line break.
QStringList terminal_lines(const MainWindow& window) {
  // Every line ends with a break, so splitting leaves one empty piece at the end. That piece is
  // removed here, and any other text there fails the check.
  QStringList lines = window.terminal_text_widget->toPlainText().split(QLatin1Char('\n'));
  EXPECT_EQ(lines.takeLast(), QString()) << "the last line ends with a line break";
  return lines;
}

// Runs each test in its own empty working directory, where the autosave file lives.
class InWorkingDir : public ::testing::Test {
 protected:
  // Tasks still queued from an earlier test run here, before this test's window exists.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    process_ui_tasks();
  }
  // Pending tasks run while the temporary directory is still current, and only then is the old
  // directory restored.
  void TearDown() override {
    process_ui_tasks();
    QDir::setCurrent(previous);
  }
  QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

  QTemporaryDir dir;
  QString previous;
};

using StartUp = InWorkingDir;

TEST_F(StartUp, BannerIsTheOnlyTerminalLineAndTheFormIsInitial) {
  std::unique_ptr<MainWindow> window(start_application(*qApp));
  process_ui_tasks();
  const QStringList lines = terminal_lines(*window);
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  // The banner starts with an hh:mm:ss stamp in brackets, then the title and the ready text.
  EXPECT_TRUE(QRegularExpression(
                  QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] Tandrel V8\\.75: Universal Thumbnail "
                                 "Engine 準備完了。$"))
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
  EXPECT_EQ(window->form_state(), FormState{});
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Tandrel V8.75"));
  EXPECT_EQ(window->file_count_label->text(), QStringLiteral("Ready"));
  EXPECT_EQ(window->search_btn->text(), QStringLiteral("  SEARCH EXECUTE  "));
  EXPECT_EQ(window->start_date_shortcuts->currentText(), QStringLiteral("--- 選択 ---"));
  EXPECT_EQ(window->end_date_shortcuts->currentText(), QStringLiteral("--- 選択 ---"));
}

TEST_F(StartUp, RestoresTheAutosaveFileOrIgnoresABadOne) {
  FormState saved;
  saved.folders[1] = QStringLiteral("/srv/共有");
  saved.keywords[0] = QStringLiteral(" report ");
  saved.refine_search = 1;
  saved.subfolder = 0;
  // The good case is produced by the program's own writer, so it must load back into exactly
  // `saved`.
  const std::string good = settings_file_text(settings_record_from_form(saved));

  struct Case {
    const char* name;
    QByteArray bytes;
    FormState expected;
  };
  // A byte-order mark, broken JSON and very deep nesting are each refused. The form stays at its
  // defaults and start-up logs nothing beyond the banner.
  const Case cases[] = {
      {"written by the program", QByteArray::fromStdString(good), saved},
      {"with a byte-order mark", QByteArray("\xEF\xBB\xBF") + QByteArray::fromStdString(good),
       FormState{}},
      {"not JSON", QByteArray("{\"folders\": "), FormState{}},
      // Copying a document this deep used to overflow the stack at every start.
      {"nested 200,000 deep",
       QByteArray("{\"folders\": ") + QByteArray(200000, '[') + QByteArray(200000, ']') +
           QByteArray(", \"kws\": [\"x\"]}"),
       FormState{}},
  };
  for (const Case& c : cases) {
    write_bytes(path("autosave_settings.json"), c.bytes);
    // Each case starts a fresh application, and its window is destroyed at the end of the pass.
    std::unique_ptr<MainWindow> window(start_application(*qApp));
    EXPECT_EQ(window->form_state(), c.expected) << c.name;
    process_ui_tasks();
    EXPECT_EQ(terminal_lines(*window).size(), 1) << c.name;
  }
}

using Settings = InWorkingDir;

// The record has folders but no keyword list. Applying stops with an error line after the folders:
// folder 1 already reads "a", while the keyword entries keep what they held.
TEST_F(Settings, FailedApplyLogsTheErrorLine) {
  MainWindow window;
  window.keyword_entries[1]->setText(QStringLiteral("kept"));
  ::testing::internal::CaptureStdout();
  window.apply_settings(nlohmann::ordered_json::parse(R"({"folders": ["a"]})"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] 設定反映エラー: "), std::string::npos) << out;
  EXPECT_EQ(window.folder_entries[0]->text(), QStringLiteral("a"));
  EXPECT_EQ(window.keyword_entries[0]->text(), QString());
  EXPECT_EQ(window.keyword_entries[1]->text(), QStringLiteral("kept"));
}

// Path answers are used one per dialog, in order, and nullopt stands for Cancel.
TEST_F(Settings, ManualSaveAndLoadThroughTheDialogs) {
  ScriptedDialogs dialogs;
  MainWindow window;
  window.folder_entries[0]->setText(QStringLiteral("/data/案件"));
  window.size_max_entry->setText(QStringLiteral("10"));
  window.size_min_entry->setText(QStringLiteral("2"));
  window.or_radio->setChecked(true);
  const FormState typed = window.form_state();

  dialogs.path_answers = {std::nullopt, path("form.json")};
  // The first answer cancels, so no file may appear.
  window.save_settings_manual();  // cancelled
  EXPECT_FALSE(QFile::exists(path("form.json")));
  window.save_settings_manual();
  // The saved file must equal what the program's writer gives for the form as typed.
  EXPECT_EQ(read_bytes(path("form.json")).toStdString(),
            settings_file_text(settings_record_from_form(typed)));
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[1].kind, QStringLiteral("save_file"));
  EXPECT_EQ(dialogs.calls[1].extra, QStringLiteral(".json"));

  window.set_form_state(FormState{});
  // The same content with a byte-order mark in front, so only the mark can be the reason for
  // refusing it.
  write_bytes(path("bom.json"), "\xEF\xBB\xBF" + read_bytes(path("form.json")));
  dialogs.path_answers = {std::nullopt, path("bom.json"), path("absent.json")};
  // Three loads use up the three answers: cancel, the marked file and a missing file.
  for (int i = 0; i < 3; ++i) window.load_settings_manual();
  EXPECT_EQ(window.form_state(), FormState{}) << "cancel, a BOM file and a missing file change nothing";

  dialogs.path_answers = {path("form.json")};
  window.load_settings_manual();
  EXPECT_EQ(window.form_state(), typed);
  EXPECT_EQ(dialogs.calls.back().kind, QStringLiteral("open_file"));
  EXPECT_EQ(dialogs.calls.back().text, QStringLiteral("JSON (*.json)"));
  // No answer is left over, so each load asked for exactly one path.
  EXPECT_TRUE(dialogs.path_answers.empty());
}

// Closing must write the autosave and end the process with code 0, even while a search is marked
// as running.
TEST_F(Settings, ClosingTheWindowWritesTheAutosaveAndExitsAtOnce) {
  // "fast" forks here, so the child shares this test's working directory.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        MainWindow window;
        window.show();
        window.folder_entries[2]->setText(QStringLiteral("/閉じる前"));
        is_searching() = true;
        window.close();
      },
      ::testing::ExitedWithCode(0), "");
  // Read in the parent after the child has exited, from the working directory the two share.
  const auto record = read_settings_file(path("autosave_settings.json"));
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["folders"][2], "/閉じる前");
}

using FormServices = InWorkingDir;

// A chosen folder is normalised: trailing slash dropped, "//" and "." collapsed, ".." resolved,
// and "/" kept as is. Cancel leaves the typed text.
TEST_F(FormServices, FolderChooserNormalisesOrLeavesTheEntry) {
  ScriptedDialogs dialogs;
  MainWindow window;
  struct Case {
    std::optional<QString> chosen;
    QString expected;
  };
  const Case cases[] = {
      {std::nullopt, QStringLiteral("typed")},
      {QStringLiteral("/data/photos/"), QStringLiteral("/data/photos")},
      {QStringLiteral("/data//a/./b/../c/"), QStringLiteral("/data/a/c")},
      {QStringLiteral("/"), QStringLiteral("/")},
  };
  for (const Case& c : cases) {
    window.folder_entries[3]->setText(QStringLiteral("typed"));
    dialogs.path_answers = {c.chosen};
    window.folder_select_buttons[3]->click();
    EXPECT_EQ(window.folder_entries[3]->text(), c.expected);
  }
  // Only the entry whose button was pressed changes.
  EXPECT_EQ(window.folder_entries[2]->text(), QString());
}

TEST_F(FormServices, DateShortcutsFromTheDropDown) {
  MainWindow window;
  // textActivated is emitted only on user interaction, so after setting the index the signal is
  // sent by hand.
  auto choose = [](QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text));
    Q_EMIT box->textActivated(text);
  };
  window.start_date_entry->setText(QStringLiteral("typed"));
  // The placeholder choice leaves the entry untouched.
  choose(window.start_date_shortcuts, QStringLiteral("--- 選択 ---"));
  EXPECT_EQ(window.start_date_entry->text(), QStringLiteral("typed"));

  choose(window.end_date_shortcuts, QStringLiteral("今日"));
  // The later choice wins and stays shown in the box. The start entry is not touched.
  choose(window.end_date_shortcuts, QStringLiteral("30日前"));
  EXPECT_EQ(window.end_date_entry->text(),
            QDate::currentDate().addDays(-30).toString(QStringLiteral("yyyy-MM-dd")));
  EXPECT_EQ(window.end_date_shortcuts->currentText(), QStringLiteral("30日前"));
  EXPECT_EQ(window.start_date_entry->text(), QStringLiteral("typed"));
}

// Returns the first visible top-level widget with this object name that was not in the earlier
// snapshot, or null if there is none.
QWidget* newest_top_level(const QString& object_name, const QList<QWidget*>& before) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == object_name && !before.contains(widget) && widget->isVisible())
      return widget;
  return nullptr;
}

TEST_F(FormServices, DatePickerWritesThePickedDateOnOk) {
  MainWindow window;
  window.start_date_entry->setText(QStringLiteral("typed"));

  // The snapshot is taken before the click, so only the picker opened by it counts as new.
  QList<QWidget*> before = QApplication::topLevelWidgets();
  window.start_date_button->click();
  QPointer<QWidget> cancelled = newest_top_level(QStringLiteral("date_picker"), before);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->findChild<QCalendarWidget*>()->selectedDate(), QDate::currentDate())
      << "an entry without a date opens at today";
  cancelled->close();
  // Closing queues the picker's deletion. Running the posted deferred deletes clears the QPointer
  // only if the picker deleted itself.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(window.start_date_entry->text(), QStringLiteral("typed"));

  before = QApplication::topLevelWidgets();
  window.start_date_button->click();
  QPointer<QWidget> picker = newest_top_level(QStringLiteral("date_picker"), before);
  ASSERT_TRUE(picker);
  picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 2, 29));
  // OK writes the picked day in yyyy-MM-dd form.
  picker->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  EXPECT_EQ(window.start_date_entry->text(), QStringLiteral("2024-02-29"));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(picker);
}

QPointer<QWidget> open_picker(QPushButton* button) {
  const QList<QWidget*> before = QApplication::topLevelWidgets();
  button->click();
  return newest_top_level(QStringLiteral("date_picker"), before);
}

// A full-width date in the entry is read, so the calendar opens on it. The picker's frame must fit
// the available screen and start at the button's left edge.
TEST_F(FormServices, DatePickerOpensAtTheEntrysDateBesideItsButton) {
  MainWindow window;
  window.show();
  window.end_date_entry->setText(QStringLiteral("２０２３－１２－３１"));
  QPointer<QWidget> picker = open_picker(window.end_date_button);
  ASSERT_TRUE(picker);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  EXPECT_EQ(calendar->selectedDate(), QDate(2023, 12, 31));
  const QRect screen = available_screen_geometry(&window);
  EXPECT_TRUE(screen.contains(picker->frameGeometry())) << "inside the screen";
  EXPECT_EQ(picker->x(), window.end_date_button->mapToGlobal(QPoint(0, 0)).x())
      << "left-aligned with its button";
  // OK without a new pick writes the entry's date back in ASCII yyyy-MM-dd form.
  picker->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  EXPECT_EQ(window.end_date_entry->text(), QStringLiteral("2023-12-31"))
      << "OK without a pick keeps the entry's date";
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(picker);
}

TEST_F(FormServices, DatePickerTakesADayOnEnterOrDoubleClick) {
  MainWindow window;
  window.show();
  // The same day is taken once by Enter and once by a double click, each in a fresh picker.
  for (const bool double_click : {false, true}) {
    SCOPED_TRACE(double_click ? "double click" : "Enter");
    window.start_date_entry->setText(QStringLiteral("2024-01-01"));
    QPointer<QWidget> picker = open_picker(window.start_date_button);
    ASSERT_TRUE(picker);
    auto* calendar = picker->findChild<QCalendarWidget*>();
    calendar->setSelectedDate(QDate(2024, 1, 17));
    auto* view = calendar->findChild<QAbstractItemView*>();
    ASSERT_TRUE(view);
    // Events are processed so the calendar view is laid out before its cell rectangles are read.
    QApplication::processEvents();
    if (double_click) {
      const QModelIndexList selected = view->selectionModel()->selectedIndexes();
      ASSERT_EQ(selected.size(), 1);
      const QPoint cell = view->visualRect(selected.first()).center();
      // The sequence a real double click sends. Each release reports no button still held.
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(cell), QPointF(view->viewport()->mapToGlobal(cell)),
                          Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
      }
    } else {
      // Enter goes to the calendar's view, where a key press lands when the view has focus.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(view, &enter);
    }
    EXPECT_EQ(window.start_date_entry->text(), QStringLiteral("2024-01-17"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(picker) << "the picker closes";
  }
}

TEST_F(FormServices, RefineCheckBoxFollowsTheRefineTarget) {
  struct Window final : RefineTarget {
    std::vector<std::string> get_target_files() const override { return {}; }
    void update_button_appearance() override {}
  } target;
  MainWindow window;
  result_windows().push_back(&target);
  set_active_window(&target);
  EXPECT_TRUE(window.refine_check->isChecked());
  unregister_result_window(&target);
  EXPECT_FALSE(window.refine_check->isChecked());
  EXPECT_EQ(current_active_window(), nullptr);
}

// Returns null when no item has this text.
QAction* menu_action(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// Lines are written through the queued UI tasks, so they appear only after process_ui_tasks. Each
// gets a bracketed stamp in front.
TEST_F(FormServices, TerminalLinesAreStampedAndAppended) {
  MainWindow window;
  write_to_terminal(QStringLiteral("一行目"));
  write_to_terminal(std::string_view("second"));
  process_ui_tasks();
  const QStringList lines = terminal_lines(window);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] 一行目")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] second")));
  EXPECT_TRUE(window.terminal_text_widget->isReadOnly());

  std::unique_ptr<QMenu> menu(build_edit_menu(window.terminal_text_widget, nullptr));
  menu_action(menu.get(), QStringLiteral("すべて選択"))->trigger();
  menu_action(menu.get(), QStringLiteral("コピー"))->trigger();
  const QString copied = QApplication::clipboard()->text();
  // Two lines, each ending with a break, so the copy holds exactly two line breaks.
  EXPECT_EQ(copied.count(QLatin1Char('\n')), 2) << copied.toStdString();
  EXPECT_TRUE(copied.endsWith(QStringLiteral("] second\n"))) << copied.toStdString();
}

TEST(EditMenu, ItemsInOrder) {
  QLineEdit entry;
  std::unique_ptr<QMenu> menu(build_edit_menu(&entry, nullptr));
  QStringList texts;
  for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(texts, (QStringList{"切り取り", "コピー", "貼り付け", "-", "すべて選択"}));
}

// On a read-only area, cut and paste change nothing, while select-all and copy still work.
TEST(EditMenu, ReadOnlyTextAreaOnlyCopiesAndSelects) {
  QPlainTextEdit area;
  area.setPlainText(QStringLiteral("line one\nline two"));
  area.setReadOnly(true);
  QApplication::clipboard()->setText(QStringLiteral("clipboard"));
  std::unique_ptr<QMenu> menu(build_edit_menu(&area, nullptr));

  menu_action(menu.get(), QStringLiteral("すべて選択"))->trigger();
  // A Qt text cursor reports line breaks inside a selection as U+2029, while the clipboard gets
  // plain "\n".
  EXPECT_EQ(area.textCursor().selectedText(), QStringLiteral("line one\u2029line two"));
  menu_action(menu.get(), QStringLiteral("切り取り"))->trigger();
  menu_action(menu.get(), QStringLiteral("貼り付け"))->trigger();
  EXPECT_EQ(area.toPlainText(), QStringLiteral("line one\nline two"));
  menu_action(menu.get(), QStringLiteral("コピー"))->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line one\nline two"));
}

// Select-all leaves the cursor at the end (3). Cut empties the entry and puts "abc" on the
// clipboard, and two pastes give it twice.
TEST(EditMenu, EntrySelectsAllWithTheCursorAtTheEndAndPastes) {
  QLineEdit entry(QStringLiteral("abc"));
  entry.setCursorPosition(1);
  std::unique_ptr<QMenu> menu(build_edit_menu(&entry, nullptr));
  menu_action(menu.get(), QStringLiteral("すべて選択"))->trigger();
  EXPECT_EQ(entry.selectedText(), QStringLiteral("abc"));
  EXPECT_EQ(entry.cursorPosition(), 3);
  menu_action(menu.get(), QStringLiteral("切り取り"))->trigger();
  EXPECT_EQ(entry.text(), QString());
  menu_action(menu.get(), QStringLiteral("貼り付け"))->trigger();
  menu_action(menu.get(), QStringLiteral("貼り付け"))->trigger();
  EXPECT_EQ(entry.text(), QStringLiteral("abcabc"));
}

// With the edit menu installed on the application, a right click shows it on entries and on the
// terminal's viewport only. The middle button never opens it.
TEST(EditMenu, SecondaryClickOnTextWidgetsOnly) {
  install_edit_menu(*qApp);
  MainWindow window;
  window.show();
  struct Case {
    const char* name;
    QWidget* receiver;
    bool offers_menu;
  };
  const Case cases[] = {
      {"folder entry", window.folder_entries[0], true},
      {"terminal pane", window.terminal_text_widget->viewport(), true},
      {"date drop-down", window.start_date_shortcuts, false},
      {"status label", window.file_count_label, false},
  };
  // The popup is closed and deleted before the next case, so a menu from one case cannot count for
  // the next.
  auto edit_menu_shown = [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const bool shown = menu && menu_action(menu, QStringLiteral("すべて選択"));
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
  };
  for (const Case& c : cases) {
    const QPoint global = c.receiver->mapToGlobal(QPoint(2, 2));
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(2, 2), global);
    QApplication::sendEvent(c.receiver, &right_click);
    EXPECT_EQ(edit_menu_shown(), c.offers_menu) << c.name << ", right button";

    QMouseEvent middle_click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(global),
                             Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(c.receiver, &middle_click);
    EXPECT_FALSE(edit_menu_shown()) << c.name << ", middle button";
  }
}

// The middle button pastes the selection into an entry, as everywhere else on the desktop.
TEST(EditMenu, MiddleButtonPastesTheSelection) {
  // Platforms without a selection clipboard skip this test.
  if (!QApplication::clipboard()->supportsSelection()) GTEST_SKIP() << "no selection clipboard";
  install_edit_menu(*qApp);
  QLineEdit entry;
  entry.show();
  QApplication::clipboard()->setText(QStringLiteral("選択"), QClipboard::Selection);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent middle(type, QPointF(2, 2), QPointF(entry.mapToGlobal(QPoint(2, 2))),
                       Qt::MiddleButton, type == QEvent::MouseButtonPress ? Qt::MiddleButton : Qt::NoButton,
                       Qt::NoModifier);
    QApplication::sendEvent(&entry, &middle);
  }
  EXPECT_EQ(entry.text(), QStringLiteral("選択"));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Each press of the help button opens its own 700×600 window. Keys typed into its text change
// nothing, and closing the first window leaves the second open.
TEST(HelpWindow, EachPressOpensAnIndependentReadOnlyWindow) {
  MainWindow window;
  const QList<QWidget*> before = QApplication::topLevelWidgets();
  window.help_btn->click();
  QPointer<QWidget> first = newest_top_level(QStringLiteral("help_window"), before);
  ASSERT_TRUE(first);
  window.help_btn->click();
  // The first window is added to the snapshot, so the search finds the second.
  QList<QWidget*> with_first = before;
  with_first << first;
  QPointer<QWidget> second = newest_top_level(QStringLiteral("help_window"), with_first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Tandrel V8.75 ヘルプ"));
  EXPECT_EQ(first->size(), QSize(700, 600));

  auto* text = second->findChild<QPlainTextEdit*>(QStringLiteral("help_text"));
  ASSERT_TRUE(text);
  // The shown text carries joiners for line breaking, which are removed before comparing with the
  // help text.
  EXPECT_EQ(without_japanese_line_rules(text->toPlainText()).toStdString(), HELP_TEXT().toStdString());
  for (const auto& [key, typed] : {std::pair{Qt::Key_A, QStringLiteral("a")},
                                    std::pair{Qt::Key_Backspace, QString()},
                                    std::pair{Qt::Key_Return, QStringLiteral("\r")}}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(text, &press);
  }
  EXPECT_EQ(without_japanese_line_rules(text->toPlainText()).toStdString(), HELP_TEXT().toStdString());

  first->findChild<QPushButton*>()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isVisible());
  second->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
}

TEST(HelpWindow, KeysScrollTheReadOnlyText) {
  MainWindow window;
  QWidget* help = show_help_window(&window);
  // At 200 px high the text overflows, so there is something to scroll.
  help->resize(700, 200);
  QApplication::processEvents();
  auto* text = help->findChild<QPlainTextEdit*>(QStringLiteral("help_text"));
  QScrollBar* bar = text->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  auto press = [text](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(text, &event);
  };
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(text->textCursor().atEnd()) << "Ctrl+End";
  EXPECT_TRUE(text->viewport()->rect().contains(text->cursorRect())) << "the end is in view";
  const int at_end = bar->value();
  EXPECT_GT(at_end, 0);
  press(Qt::Key_PageUp);
  EXPECT_LT(bar->value(), at_end) << "Page Up";
  press(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 0) << "Ctrl+Home";
  press(Qt::Key_PageDown);
  EXPECT_GT(bar->value(), 0) << "Page Down";
  press(Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 40; ++i) press(Qt::Key_Down);
  EXPECT_GT(bar->value(), 0) << "arrow down";
  EXPECT_EQ(without_japanese_line_rules(text->toPlainText()).toStdString(), HELP_TEXT().toStdString());
  help->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The text area takes the whole extra height and width minus 10 px on each side. It starts 10 px
// from the top, 15 px separate it from the button, and the button keeps 5 px below it, centred to
// within 1 px.
TEST(HelpWindow, TextAreaTakesTheExtraRoomAndTheButtonStaysAtTheBottom) {
  MainWindow window;
  QWidget* help = show_help_window(&window);
  auto* text = help->findChild<QPlainTextEdit*>(QStringLiteral("help_text"));
  auto* close = help->findChild<QPushButton*>();
  QApplication::processEvents();
  const int text_height = text->height();
  // Growing from the 700×600 start by 300 px in height.
  help->resize(900, 900);
  QApplication::processEvents();
  EXPECT_EQ(text->height(), text_height + 300);
  EXPECT_EQ(text->width(), 900 - 20);
  EXPECT_EQ(help->height() - close->geometry().bottom() - 1, 5);
  EXPECT_EQ(close->geometry().top() - text->geometry().bottom() - 1, 10 + 5);
  EXPECT_EQ(text->geometry().top(), 10);
  // Long lines break between any two Japanese characters, not only at blanks, by the rules
  // of Japanese line breaking.
  EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  EXPECT_NEAR(close->geometry().center().x(), help->width() / 2, 1);
  help->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MainWindowLayout, StartsAt680By980WhereTheScreenAllows) {
  MainWindow window;
  const QRect screen = available_screen_geometry(&window);
  // 980 high unless the screen is lower. Then the client height is the available height minus the
  // frame height.
  EXPECT_EQ(window.size(), QSize(680, std::min(980, screen.height() - window_frame_size(&window).height())));
}

// Laptop screens leave about 690 px (1280x720) or 730 px (1366x768) below their panels. The
// window fits any of them: the terminal gives way first, down to a few lines, then the form
// scrolls; a taller window gives every extra pixel to the terminal.
TEST(MainWindowLayout, FitsLowScreensAndScrollsTheFormWhenNeeded) {
  MainWindow window;
  window.show();
  // The window can shrink to 400 px or less, so every height in the loop below can be reached.
  EXPECT_LE(window.minimumSizeHint().height(), 400);
  QScrollArea* area = window.form_scroll_area;
  const int form = area->widget()->sizeHint().height();
  const int line = QFontMetrics(window.terminal_text_widget->font()).lineSpacing();
  int previous_terminal = 0;
  // Heights from tiny through the two laptop screens up to the full 980. The terminal size is
  // carried from one pass to the next.
  for (const int height : {400, 560, 690, 730, 850, 980}) {
    SCOPED_TRACE(height);
    window.resize(680, height);
    QApplication::processEvents();
    EXPECT_EQ(window.height(), height);
    const int terminal = window.terminal_text_widget->height();
    EXPECT_GE(terminal, 3 * line) << "a few lines stay in view";
    EXPECT_GE(terminal, previous_terminal) << "a taller window never shrinks the terminal";
    const bool form_scrolls = area->verticalScrollBar()->maximum() > 0;
    if (form_scrolls) {
      EXPECT_LT(terminal, 4 * line) << "the terminal gives way before the form scrolls";
      // While the form scrolls, its range equals its full height minus the visible part, so the
      // form keeps its natural height inside the scroll area.
      EXPECT_EQ(area->verticalScrollBar()->maximum(), form - area->viewport()->height());
    } else {
      // Where nothing scrolls, the scroll area is exactly as tall as the form, so every spare
      // pixel goes to the terminal.
      EXPECT_EQ(area->height(), form);
    }
    previous_terminal = terminal;
  }
  // After the loop, this holds the terminal height at 980 px.
  EXPECT_GE(previous_terminal, 8 * line) << "8 lines and more where the screen allows";
}

// Help step 3 tells a new user to press the search button: on a laptop screen the button row
// and the status label show whole, below the form that scrolls and above the terminal.
TEST(MainWindowLayout, ActionRowShowsWholeOnLaptopScreens) {
  MainWindow window;
  window.show();
  // A 30 px title bar is assumed for these screens.
  const QSize title_bar(0, 30);
  struct Screen {
    const char* name;
    QRect available;
  };
  const Screen screens[] = {
      {"1280x720", QRect(0, 0, 1280, 720)},
      {"1280x720 with a panel", QRect(0, 32, 1280, 688)},
      {"1366x768", QRect(0, 0, 1366, 768)},
      {"1366x768 with a panel", QRect(0, 32, 1366, 736)},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    // The window takes the size that fit_within gives for 680×980 on each screen area. ASSERT_LT
    // confirms it was cut.
    window.resize(fit_within(QSize(680, 980), screen.available, title_bar));
    QApplication::processEvents();
    ASSERT_LT(window.height(), 980);
    EXPECT_GT(window.form_scroll_area->verticalScrollBar()->maximum(), 0) << "the form scrolls";
    for (QWidget* part : std::initializer_list<QWidget*>{window.search_btn, window.save_txt_btn,
                                                         window.load_txt_btn,
                                                         window.file_count_label}) {
      const auto* button = qobject_cast<QAbstractButton*>(part);
      SCOPED_TRACE(button ? button->text().toStdString() : part->objectName().toStdString());
      // The visible region covering the whole widget means nothing clips it, neither the window
      // nor a scroll area.
      EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << "shows whole";
      const QRect in_window(part->mapTo(&window, QPoint(0, 0)), part->size());
      EXPECT_TRUE(window.rect().contains(in_window));
      // Each part sits below the form's scroll area, not inside it.
      EXPECT_GT(in_window.top(), window.form_scroll_area->geometry().bottom());
    }
    EXPECT_LT(window.file_count_label->mapTo(&window, QPoint(0, 0)).y(),
              window.terminal_text_widget->mapTo(&window, QPoint(0, 0)).y());
  }
}

// Where the screen has room, the form, the button row, the status label and the terminal read as
// one column with the written gaps: 5 + 10 px above the buttons, 10 below them, 10 above the
// terminal section.
TEST(MainWindowLayout, At680By980TheColumnKeepsItsGaps) {
  MainWindow window;
  window.show();
  window.resize(680, 980);
  QApplication::processEvents();
  EXPECT_EQ(window.form_scroll_area->verticalScrollBar()->maximum(), 0);
  const auto top_in_window = [&](const QWidget* w) { return w->mapTo(&window, QPoint(0, 0)).y(); };
  const QWidget* filters = nullptr;
  const QWidget* terminal_title = nullptr;
  // The filters group is the parent of its title label, and the terminal section is found by its
  // title label.
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text() == QStringLiteral(" ⚙️ SETTINGS & FILTERS ")) filters = label->parentWidget();
    if (label->text() == QStringLiteral(" 💻 TERMINAL OUTPUT ")) terminal_title = label;
  }
  ASSERT_NE(filters, nullptr);
  ASSERT_NE(terminal_title, nullptr);
  const int filters_bottom = top_in_window(filters) + filters->height();
  const int button_top = top_in_window(window.search_btn);
  const int button_bottom = button_top + window.search_btn->height();
  // 5 px plus 10 px lie between the filters group and the top of the button row.
  EXPECT_EQ(button_top - filters_bottom, 5 + 10);
  for (const QPushButton* button : {window.save_txt_btn, window.load_txt_btn}) {
    EXPECT_GE(top_in_window(button), button_top);
    EXPECT_LE(top_in_window(button) + button->height(), button_bottom);
  }
  const int status_top = top_in_window(window.file_count_label);
  EXPECT_EQ(status_top - button_bottom, 10);
  EXPECT_EQ(top_in_window(terminal_title) - (status_top + window.file_count_label->height()), 10);
}

// Widening by 300 px gives the whole 300 to the folder entries and about 100 to each keyword and
// exclusion entry. The extra 200 px of height all go to the terminal, and the search button keeps
// its height.
TEST(MainWindowLayout, EntriesWidenAndTheTerminalTakesTheExtraHeight) {
  MainWindow window;
  window.show();
  window.resize(680, 980);
  QApplication::processEvents();
  struct Sizes {
    int folder, keyword, exclusion, terminal_height, search_height;
  };
  auto measure = [&] {
    return Sizes{window.folder_entries[0]->width(), window.keyword_entries[2]->width(),
                 window.exclude_entries[1]->width(), window.terminal_text_widget->height(),
                 window.search_btn->height()};
  };
  const Sizes before = measure();
  window.resize(980, 1180);
  QApplication::processEvents();
  const Sizes after = measure();
  EXPECT_EQ(after.folder, before.folder + 300);
  EXPECT_NEAR(after.keyword, before.keyword + 100, 1);
  EXPECT_NEAR(after.exclusion, before.exclusion + 100, 1);
  EXPECT_EQ(after.terminal_height, before.terminal_height + 200);
  EXPECT_EQ(after.search_height, before.search_height);
}

TEST(MainWindowLayout, OnlyFolderEntriesHaveExtraInnerHeight) {
  MainWindow window;
  window.show();
  QApplication::processEvents();
  // Folder entries are 6 px taller than the keyword and exclusion entries.
  const int folder = window.folder_entries[0]->height();
  for (QLineEdit* entry : {window.keyword_entries[0], window.keyword_entries[5],
                           window.exclude_entries[0], window.exclude_entries[2]})
    EXPECT_EQ(entry->height(), folder - 6);
}

// A screen reader names every control of the main window and of its help window.
TEST(MainWindowAccess, EveryControlHasAName) {
  MainWindow window;
  // Any control without a name is listed, so the joined list must be empty.
  EXPECT_EQ(testing::unnamed_controls(&window).join(QStringLiteral(", ")).toStdString(), "");
  const QList<QWidget*> before = QApplication::topLevelWidgets();
  window.help_btn->click();
  QPointer<QWidget> help = newest_top_level(QStringLiteral("help_window"), before);
  ASSERT_TRUE(help);
  EXPECT_EQ(testing::unnamed_controls(help).join(QStringLiteral(", ")).toStdString(), "");
  help->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The form's eighteen entries and the terminal each have their own name, as their labels read.
TEST(MainWindowAccess, EachEntryIsNamedAfterItsLabel) {
  MainWindow window;
  QStringList names;
  QSet<QString> distinct;
  for (QLineEdit* entry : window.findChildren<QLineEdit*>()) {
    // Line edits inside combo boxes belong to the boxes, so they are skipped.
    if (qobject_cast<QComboBox*>(entry->parentWidget())) continue;
    names << entry->accessibleName();
    distinct.insert(entry->accessibleName());
  }
  EXPECT_EQ(names.size(), 18);
  EXPECT_EQ(distinct.size(), 18) << names.join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(window.folder_entries[0]->accessibleName(), QStringLiteral("SEARCH TARGETS フォルダ1"));
  EXPECT_EQ(window.keyword_entries[5]->accessibleName(), QStringLiteral("KEYWORDS キーワード6"));
  EXPECT_EQ(window.exclude_entries[2]->accessibleName(),
            QStringLiteral("EXCLUDE KEYWORDS 除外キーワード3"));
  EXPECT_EQ(window.start_date_entry->accessibleName(), QStringLiteral("開始日"));
  EXPECT_EQ(window.size_max_entry->accessibleName(), QStringLiteral("最大(MB)"));
  // The labels beside the date and size entries are their buddies, so a reader relates the two.
  for (QLineEdit* entry : {window.start_date_entry, window.end_date_entry, window.size_min_entry,
                           window.size_max_entry}) {
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    // Exactly one label has each entry as its buddy.
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [entry](QLabel* label) { return label->buddy() == entry; }),
              1)
        << entry->accessibleName().toStdString();
  }
  EXPECT_FALSE(window.terminal_text_widget->accessibleName().isEmpty());
}

TEST(HelpText, HeadingsInOrderAndTheNamesItTeaches) {
  const QString& text = HELP_TEXT();
  EXPECT_TRUE(text.startsWith(QStringLiteral("【Tandrel V8.75 初心者向けオンラインマニュアル】\n")));
  EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
  QStringList headings;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    // Lines starting with "■ " are headings, and each must follow an empty line.
    if (!lines[i].startsWith(QStringLiteral("■ "))) continue;
    headings << lines[i];
    EXPECT_TRUE(lines[i - 1].isEmpty()) << "an empty line before " << lines[i].toStdString();
  }
  EXPECT_EQ(headings, (QStringList{"■ 概要", "■ 1. 基本的な使い方（まずはここから！）",
                                   "■ 2. 検索のコツ（便利な絞り込み）",
                                   "■ 3. プレビュー機能（中身をサクッと確認）",
                                   "■ 4. 便利な整理ツール", "■ 5. フォルダマップ（全体像を掴む）",
                                   "■ 困ったときは...",
                                   "■ 重複ファイル（同じ中身のファイルを片付ける）"}));
  // Marks and button names the help text teaches must appear as written.
  for (const char* phrase : {"①", "②", "③", "・", "「SELECT」", "「  SEARCH EXECUTE  」",
                             "「  STOP SEARCH  」", "プレビュー非表示", "☐", "☑", "「☑ 全選択」"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
}

}  // namespace
}  // namespace tandrel
