// Grabs the main window and the help window to PNG files under <build>/screenshots, so that
// anyone can look at the layout, colours and fonts without a display.

#include "app/help_window.h"
#include "app/main_window.h"
#include "app/task_queue.h"
#include "app/terminal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QStyleFactory>

namespace tandrel {
namespace {

QString screenshot_dir() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir;
}

TEST(Screenshots, MainAndHelpWindows) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  process_ui_tasks();
  MainWindow window;
  window.show();
  window.folder_entries[0]->setText(QStringLiteral("/home/user/写真"));
  window.keyword_entries[0]->setText(QStringLiteral("invoice"));
  write_to_terminal(QStringLiteral("Tandrel V8.75: Universal Thumbnail Engine 準備完了。"));
  process_ui_tasks();
  QApplication::processEvents();
  const QString main_png = screenshot_dir() + QStringLiteral("/main_window.png");
  ASSERT_TRUE(window.grab().save(main_png));

  window.show_searching(true);
  QApplication::processEvents();
  ASSERT_TRUE(window.grab().save(screenshot_dir() + QStringLiteral("/main_window_searching.png")));

  QWidget* help = show_help_window(&window);
  QApplication::processEvents();
  ASSERT_TRUE(help->grab().save(screenshot_dir() + QStringLiteral("/help_window.png")));
  help->close();
}

}  // namespace
}  // namespace tandrel
