// The README's pictures: a demo tree of photos, drawings and documents is made, searched through
// the real search button, and the main window, the result window with its preview, the gallery
// and the folder map are grabbed to PNG files. scripts/screenshots runs this under Xvfb on a
// 1280x720 screen and writes into docs/screenshots (TANDREL_SCREENSHOT_DIR); in the suite the
// pictures go to <build>/screenshots/readme, so the path through the windows cannot rot unseen.

#include "app/main_window.h"
#include "app/qt_translations.h"
#include "core/task_queue.h"
#include "foldermap/folder_map_window.h"
#include "gallery/gallery_tile_view.h"
#include "gallery/gallery_window.h"
#include "results/result_commands.h"
#include "results/result_table_model.h"
#include "results/result_table_view.h"
#include "results/result_window_factory.h"
#include "results/search_result_window.h"
#include "search/search_controller.h"
#include "thumbs/preview_cache.h"
#include "search/window_registry.h"
#include "ui/widget_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>

namespace tandrel {
namespace {

// Creates the folder on every call, so save can write a picture without a separate setup step.
QString output_dir() {
  QString dir = qEnvironmentVariable("TANDREL_SCREENSHOT_DIR");
  if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/readme");
  QDir().mkpath(dir);
  return dir;
}

// The predicate is checked before each pass, so a condition that already holds returns at once.
// Each pass runs the app's own UI task queue and then Qt's events. A timeout returns false so
// callers can ASSERT on it.
bool pump_until(const std::function<bool()>& done, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    process_ui_tasks();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The predicate never holds, so pump_until always runs to its deadline; events keep flowing for
// the full ms, giving delayed layout and painting time to finish before a grab.
void settle(int ms) {
  pump_until([] { return false; }, ms);
}

// A landscape of its own for each variant: sky, sun, hills and a lake.
QImage demo_photo(int variant, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Steps of 47 degrees put neighbouring variants far apart on the colour wheel: variant 3 gives
  // hue 141.
  const int hue = (variant * 47) % 360;
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
  sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 200));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromHsv((hue + 180) % 360, 80, 255));
  const int sun = size.height() / 5;
  // The sun's x steps from 2/8 to 6/8 of the width as variant mod 5 goes from 0 to 4; variant 7
  // gives 4/8, the centre.
  painter.drawEllipse(QPoint(size.width() * (2 + variant % 5) / 8, size.height() / 4), sun, sun);
  for (int layer = 0; layer < 3; ++layer) {
    QPolygon hills;
    hills << QPoint(0, size.height());
    // Each ridge has nine points whose height is 50% plus 12% per layer plus 0 to 24% from the
    // mod-9 term; layer 0, x 0, variant 0 sits at exactly 50%.
    for (int x = 0; x <= 8; ++x)
      hills << QPoint(size.width() * x / 8,
                      size.height() * (50 + layer * 12 + ((x * 7 + variant * 3 + layer * 5) % 9) * 3) / 100);
    hills << QPoint(size.width(), size.height());
    // Saturation rises and value falls per layer, so the later, lower hills drawn over the earlier
    // ones come out darker.
    painter.setBrush(QColor::fromHsv((hue + 90 + layer * 15) % 360, 140 + layer * 30, 170 - layer * 40));
    painter.drawPolygon(hills);
  }
  painter.setBrush(QColor::fromHsv((hue + 200) % 360, 120, 180, 200));
  // The band starts at 85% of the height and is given the full image height, so the part below the
  // image is clipped.
  painter.drawRect(0, size.height() * 85 / 100, size.width(), size.height());
  return image;
}

// A flat drawing: coloured cards on a light board.
QImage demo_drawing(int variant, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0xF4, 0xF1, 0xEA));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    painter.setBrush(QColor::fromHsv((variant * 61 + i * 50) % 360, 170, 230));
    // Six cards on a 3 by 2 grid, with i%3 as the column and i/3 as the row, each inset 20 px with
    // 40 px taken off; on 800x600 a card is 226 by 260.
    painter.drawRoundedRect(QRect(size.width() * (i % 3) / 3 + 20, size.height() * (i / 3) / 2 + 20,
                                  size.width() / 3 - 40, size.height() / 2 - 40),
                            18, 18);
  }
  return image;
}

// For the README a short, fixed root reads better in the pictures than a random one.
struct DemoTree {
  QTemporaryDir temp;
  // temp is declared first, so it is built before this initializer reads temp.path().
  QString root = qEnvironmentVariableIsSet("TANDREL_SCREENSHOT_DIR")
                     ? QDir::tempPath() + QStringLiteral("/tandrel-demo")
                     : temp.path();

  QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }
  ~DemoTree() {
    // Only the fixed root needs removing by hand; QTemporaryDir deletes its own folder.
    if (root != temp.path()) QDir(root).removeRecursively();
  }

  void write(const QString& relative, const QByteArray& bytes) {
    const QString file_path = path(relative);
    QDir().mkpath(QFileInfo(file_path).path());
    QFile file(file_path);
    // ASSERT_TRUE in a void helper only leaves this helper; the failure is still recorded against
    // the test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void image(const QString& relative, const QImage& image, const char* format) {
    const QString file_path = path(relative);
    QDir().mkpath(QFileInfo(file_path).path());
    ASSERT_TRUE(image.save(file_path, format, 85)) << relative.toStdString();
  }

  DemoTree() {
    // Clears leftovers from an earlier run at the fixed root, so the search finds exactly the
    // files made below.
    if (root != temp.path()) QDir(root).removeRecursively();
    const QSize photo(1200, 800);
    const char* trips[] = {"2024/京都", "2024/北海道", "2023/沖縄", "2023/家族"};
    int variant = 0;
    // Four trips with four photos each give 16 photos and variants 0 to 15; the file number is
    // 1000 + variant*7 + i, so the first two are IMG_1001 and IMG_1009.
    for (const char* trip : trips)
      for (int i = 1; i <= 4; ++i, ++variant)
        image(QStringLiteral("写真/%1/IMG_%2.jpg").arg(QString::fromUtf8(trip)).arg(1000 + variant * 7 + i),
              demo_photo(variant, photo), "JPG");
    for (int i = 1; i <= 5; ++i)
      image(QStringLiteral("デザイン/ロゴ案/logo_draft_%1.png").arg(i), demo_drawing(i, QSize(800, 600)), "PNG");
    for (int i = 1; i <= 3; ++i)
      image(QStringLiteral("デザイン/バナー/banner_%1.png").arg(i), demo_drawing(10 + i, QSize(1200, 400)), "PNG");
    for (int month = 1; month <= 6; ++month)
      write(QStringLiteral("書類/請求書/請求書_2024-%1.txt").arg(month, 2, 10, QLatin1Char('0')),
            QByteArray("請求書 2024 年\n").repeated(20 * month));
    write(QStringLiteral("書類/議事録/meeting_notes.txt"), QByteArray("議題: 新しいロゴ\n").repeated(40));
    write(QStringLiteral("書類/README.md"), "# 書類\n");
  }
};

void click_row(SearchResultWindow* window, int row) {
  QWidget* viewport = window->table_view()->viewport();
  // Column 1 of the row; its centre is sent to the viewport as press and release, with the global
  // position mapped from it.
  const QPoint pos = window->table_view()->visualRect(window->table_model()->index(row, 1)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
}

template <typename Window>
Window* newest_top_level(const QWidgetList& before) {
  // Returns the first top-level window of that type that was not open before, or nullptr, so
  // pump_until keeps polling until it appears.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<Window*>(widget); window && !before.contains(widget))
      return window;
  return nullptr;
}

void save(QWidget* window, const char* name) {
  // Lets pending paints land before the grab.
  QApplication::processEvents();
  const QString path = output_dir() + QLatin1Char('/') + QLatin1String(name);
  ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
}

TEST(ReadmeScreenshots, MainResultGalleryAndMap) {
  install_qt_translations(*qApp);
  apply_dark_theme(*qApp);
  // Makes the search button open a SearchResultWindow, then waits for any search still running to
  // end.
  set_result_window_factory(open_search_result_window);
  process_ui_tasks();
  ASSERT_TRUE(pump_until([] { return !is_searching(); }));
  DemoTree tree;
  ASSERT_TRUE(tree.temp.isValid());
  const QString previous_dir = QDir::currentPath();
  QDir::setCurrent(tree.temp.path());

  MainWindow window;
  window.show();
  window.folder_entries[0]->setText(tree.path(QStringLiteral("写真")));
  window.folder_entries[1]->setText(tree.path(QStringLiteral("デザイン")));
  window.folder_entries[2]->setText(tree.path(QStringLiteral("書類")));
  window.keyword_entries[0]->setText(QStringLiteral("IMG"));
  window.keyword_entries[1]->setText(QStringLiteral("logo"));
  window.keyword_entries[2]->setText(QStringLiteral("banner"));
  // No demo file ends in .tmp, so the exclusion removes nothing.
  window.exclude_entries[0]->setText(QStringLiteral(".tmp"));
  // With OR, a file that matches any one keyword counts as a hit.
  window.or_radio->setChecked(true);
  settle(200);
  window.search_btn->click();
  ASSERT_TRUE(pump_until([] { return !is_searching() && !result_windows().empty(); }));
  auto* result = static_cast<SearchResultWindow*>(result_windows().back());
  // Sixteen IMG photos, five logo drafts and three banners; no text file name contains a keyword.
  constexpr int HITS = 16 + 5 + 3;
  ASSERT_TRUE(pump_until([&] { return result->table_model()->rowCount() == HITS; }));
  // Waits past the window's sash delay plus a margin, so the layout is final in the picture.
  settle(SearchResultWindow::SASH_DELAY_MS + 300);
  save(&window, "main_window.png");

  // Row 2 is clicked, and the wait lasts until the preview label holds a pixmap.
  click_row(result, 2);
  ASSERT_TRUE(pump_until([&] {
    return !result->preview_label()->pixmap().isNull();
  }));
  settle(300);
  save(result, "result_window.png");

  const QWidgetList before_gallery = QApplication::topLevelWidgets();
  result->select_none_button()->click();
  result->run_command(ResultCommand::Gallery);
  GalleryWindow* gallery = nullptr;
  ASSERT_TRUE(pump_until([&] { return (gallery = newest_top_level<GalleryWindow>(before_gallery)); }));
  // Waits for the first refresh, then for every tile's pixmap, allowing up to 60 s for all of
  // them.
  ASSERT_TRUE(pump_until([&] { return gallery->refresh_count() > 0; }));
  const std::size_t tiles = gallery->items().size();
  ASSERT_TRUE(pump_until([&] {
    for (std::size_t i = 0; i < tiles; ++i)
      if (gallery->tile_view()->tile_pixmap(i).isNull()) return false;
    return true;
  }, 60000));
  // The wait ends when PREVIEW_CACHE holds an entry for the clicked item's path.
  gallery->click_tile(1);
  // The large preview replaces the tile shown while it is made.
  ASSERT_TRUE(pump_until([&] { return PREVIEW_CACHE.find(gallery->items()[1].path) != nullptr; },
                         30000));
  settle(300);
  save(gallery, "gallery.png");

  const QWidgetList before_map = QApplication::topLevelWidgets();
  result->run_command(ResultCommand::Map);
  FolderMapWindow* map = nullptr;
  ASSERT_TRUE(pump_until([&] { return (map = newest_top_level<FolderMapWindow>(before_map)); }));
  settle(500);
  save(map, "folder_map.png");

  map->close();
  gallery->close();
  result->close();
  // Runs deferred deletions and queued UI tasks before the demo tree is removed as the test ends.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  process_ui_tasks();
  // Puts back the working directory that was changed to the temp folder above.
  QDir::setCurrent(previous_dir);
}

}  // namespace
}  // namespace tandrel
