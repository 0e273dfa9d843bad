// Grabs the main window, a result window with rows and the help window to PNG files under <build>/screenshots, so that
// anyone can look at the layout, colours and fonts without a display.

#include "app/help_window.h"
#include "app/result_window_factory.h"
#include "app/main_window.h"
#include "app/task_queue.h"
#include "app/terminal.h"
#include "results/result_table_model.h"
#include "results/search_result_window.h"
#include "search/window_registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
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
  auto* result = static_cast<SearchResultWindow*>(open_search_result_window(
      &window, hits, infos, QStringLiteral("Unknown(FastMode)"), 1.5));
  result_windows().push_back(result);
  set_active_window(result);
  window.show_searching(false);
  window.set_status_text(QStringLiteral("前回の検索: 結果6件 (1.50秒)"));
  QDeadlineTimer deadline(10000);
  while (result->table_model()->rowCount() < 6 && !deadline.hasExpired()) {
    process_ui_tasks();
    QApplication::processEvents();
  }
  QApplication::processEvents();
  ASSERT_TRUE(result->grab().save(screenshot_dir() + QStringLiteral("/result_window.png")));
  ASSERT_TRUE(window.grab().save(screenshot_dir() + QStringLiteral("/main_window_after_search.png")));
  result->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tandrel
