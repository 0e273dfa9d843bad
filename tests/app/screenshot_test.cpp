// Grabs the main window, a result window with rows, the help window and Qt's own dialogs to PNG
// files under <build>/screenshots, so that anyone can look at the layout, colours, fonts and
// texts without a display. Under a real display (xvfb-run with a 1280x720 or 1366x768 screen)
// screen.png shows the main window as it sits on that screen.

#include "app/edit_menu.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "results/result_table_model.h"
#include "results/result_window_factory.h"
#include "results/search_result_window.h"
#include "search/window_registry.h"
#include "ui/widget_style.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScreen>

#include <memory>

namespace tandrel {
namespace {

// Called before every save, so the folder beside the test binary always exists; mkpath also
// succeeds when the folder is already there.
QString screenshot_dir() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir;
}

// Grabs the whole primary screen rather than one widget, so the window manager's frames and
// placement appear; pending events are processed first so the latest layout is painted. Without a
// primary screen nothing is written and the test goes on.
void save_screen(const QString& name) {
  QApplication::processEvents();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0).save(screenshot_dir() + QLatin1Char('/') + name);
}

TEST(Screenshots, MainAndHelpWindows) {
  // Translations and the dark theme go in before any window is built, so every widget is polished
  // with them from the start.
  install_qt_translations(*qApp);
  apply_dark_theme(*qApp);
  process_ui_tasks();
  MainWindow window;
  window.show();
  window.folder_entries[0]->setText(QStringLiteral("/home/user/写真"));
  window.keyword_entries[0]->setText(QStringLiteral("invoice"));
  // The terminal line reaches the window only when process_ui_tasks runs, which is why the pump
  // follows before the grab.
  write_to_terminal(QStringLiteral("Tandrel V8.75: Universal Thumbnail Engine 準備完了。"));
  process_ui_tasks();
  QApplication::processEvents();
  const QString main_png = screenshot_dir() + QStringLiteral("/main_window.png");
  ASSERT_TRUE(window.grab().save(main_png));
  // Gives the window manager 300 ms to place and paint the window before the whole screen is
  // grabbed; the widget grab above renders the window itself and needs no wait.
  QDeadlineTimer settle(300);
  while (!settle.hasExpired()) QApplication::processEvents();
  save_screen(QStringLiteral("screen.png"));

  window.show_searching(true);
  QApplication::processEvents();
  ASSERT_TRUE(window.grab().save(screenshot_dir() + QStringLiteral("/main_window_searching.png")));

  QWidget* help = show_help_window(&window);
  QApplication::processEvents();
  ASSERT_TRUE(help->grab().save(screenshot_dir() + QStringLiteral("/help_window.png")));
  help->close();

  // Six rows, each info line made of two timestamps, a number and the path, joined by commas; for
  // i = 2 the number is "2.25".
  std::vector<std::string> hits;
  std::vector<std::string> infos;
  const char* names[] = {"請求書_2024-01.pdf", "invoice_march.xlsx", "photo_0001.JPG",
                         "meeting notes.txt", "archive.tar.gz", "README"};
  for (int i = 0; i < 6; ++i) {
    const std::string path = std::string("/home/user/書類/") + names[i];
    hits.push_back(path);
    infos.push_back("2024/03/0" + std::to_string(i + 1) + " 10:00:00,2024/03/0" +
                    std::to_string(i + 1) + " 10:0" + std::to_string(i) + ":00," +
                    std::to_string(i) + ".25," + path);
  }
  // The static_cast relies on open_search_result_window returning a SearchResultWindow for these
  // arguments.
  auto* result = static_cast<SearchResultWindow*>(open_search_result_window(
      &window, hits, infos, QStringLiteral("Unknown(FastMode)"), 1.5));
  // Registered and made active as the search controller does, so the window draws as it would
  // after a real search.
  result_windows().push_back(result);
  set_active_window(result);
  window.show_searching(false);
  window.set_status_text(QStringLiteral("前回の検索: 結果6件 (1.50秒)"));
  // Rows arrive through queued UI tasks, so both queues are pumped until six rows exist or 10 s
  // pass; on timeout the grab still goes ahead with fewer rows.
  QDeadlineTimer deadline(10000);
  while (result->table_model()->rowCount() < 6 && !deadline.hasExpired()) {
    process_ui_tasks();
    QApplication::processEvents();
  }
  QApplication::processEvents();
  // A 500x375 stand-in for a photo's preview, framed so that a cropped one shows at once; shown
  // after the sash has taken its place.
  QImage photo(500, 375, QImage::Format_RGB32);
  // Each channel stays within 0..255: red x/2 runs 0..249, green 90+y/3 runs 90..214, blue 200-x/3
  // runs 200..34.
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x / 2, 90 + y / 3, 200 - x / 3));
  QPainter frame(&photo);
  frame.setPen(QPen(Qt::yellow, 8));
  // The 8 px pen is centred on a rectangle 4 px in from each edge, so the border covers the outer
  // 8 px exactly, right up to the image edge.
  frame.drawRect(photo.rect().adjusted(4, 4, -4, -4));
  frame.end();
  // Waits the window's sash delay plus 200 ms before the pixmap is set.
  QDeadlineTimer sash(SearchResultWindow::SASH_DELAY_MS + 200);
  while (!sash.hasExpired()) QApplication::processEvents();
  result->preview_label()->setPixmap(QPixmap::fromImage(photo));
  QApplication::processEvents();
  ASSERT_TRUE(result->grab().save(screenshot_dir() + QStringLiteral("/result_window.png")));
  ASSERT_TRUE(window.grab().save(screenshot_dir() + QStringLiteral("/main_window_after_search.png")));
  save_screen(QStringLiteral("screen_with_result.png"));
  result->close();
  // Carries out any deletions posted by the close before the test returns.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Screenshots, PopupsAndDatePicker) {
  install_qt_translations(*qApp);
  apply_dark_theme(*qApp);
  MainWindow window;
  window.show();
  window.start_date_entry->setText(QStringLiteral("2024-02-29"));
  QApplication::processEvents();

  // The open list lives in its own top-level window, so the grab takes the view's window rather
  // than the combo box.
  window.start_date_shortcuts->showPopup();
  QApplication::processEvents();
  QWidget* list = window.start_date_shortcuts->view()->window();
  ASSERT_TRUE(list->grab().save(screenshot_dir() + QStringLiteral("/date_drop_down.png")));
  window.start_date_shortcuts->hidePopup();

  // The menu pops up 10 px right of and below the first folder entry's top-left corner, mapped to
  // screen coordinates.
  std::unique_ptr<QMenu> menu(build_edit_menu(window.folder_entries[0], &window));
  menu->popup(window.folder_entries[0]->mapToGlobal(QPoint(10, 10)));
  QApplication::processEvents();
  ASSERT_TRUE(menu->grab().save(screenshot_dir() + QStringLiteral("/edit_menu.png")));
  menu->close();

  // The top-level widgets are noted before the click, so only a new one named "date_picker" is
  // grabbed; if none appears nothing is saved and the test still passes.
  const QList<QWidget*> before = QApplication::topLevelWidgets();
  window.start_date_button->click();
  QApplication::processEvents();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (before.contains(top) || top->objectName() != QStringLiteral("date_picker")) continue;
    ASSERT_TRUE(top->grab().save(screenshot_dir() + QStringLiteral("/date_picker.png")));
    top->close();
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Screenshots, QtDialogsInJapanese) {
  install_qt_translations(*qApp);
  apply_dark_theme(*qApp);
  QWidget owner;
  QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                  QStringLiteral("選択された 3 件をゴミ箱へ移動しますか？"),
                  QMessageBox::Yes | QMessageBox::No, &owner);
  box.show();
  QApplication::processEvents();
  ASSERT_TRUE(box.grab().save(screenshot_dir() + QStringLiteral("/yes_no_box.png")));

  struct Dialog {
    const char* file;
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode accept;
  };
  for (const Dialog& d : {Dialog{"folder_chooser.png", QFileDialog::Directory, QFileDialog::AcceptOpen},
                          Dialog{"save_dialog.png", QFileDialog::AnyFile, QFileDialog::AcceptSave}}) {
    QFileDialog dialog(&owner);
    // Qt's own dialog widgets are used rather than the platform's, so the installed translations
    // and the theme show in the grab.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(d.mode);
    dialog.setAcceptMode(d.accept);
    dialog.setDirectory(QDir::tempPath());
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(screenshot_dir() + QLatin1Char('/') + QLatin1String(d.file)));
  }
}

}  // namespace
}  // namespace tandrel
