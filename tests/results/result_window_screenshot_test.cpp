// Renders a result window with rows, a sorted column, a selection and the refine target to
// <build>/screenshots/result_window.png, so that its layout, colours and fonts can be looked at.

#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QSplitter>

#include "results/result_table_view.h"
#include "results/result_window_fixture.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::pump_until;
using testing::ResultWindowTest;

// Renders ten hits with record lines plus one path without a record, sorted by name with two rows
// selected and the window made the refine target, and saves a grab of it as a PNG beside the test
// binary. Each record line joins a fixed first field, a time that differs per row, the size and
// the path with commas. The test waits for the splitter to reach its initial position before
// grabbing, so the picture shows the settled layout at the window's 1500 by 750 size.
HitList sample_hits() {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"/Users/hana/Pictures/2024/京都旅行/IMG_0412.JPG", "3.41"},
      {"/Users/hana/Pictures/2024/京都旅行/IMG_0413.JPG", "2.97"},
      {"/Users/hana/Documents/見積書_2024年5月.xlsx", "0.05"},
      {"/Users/hana/Documents/議事録 (最終版).docx", "0.12"},
      {"/Users/hana/Movies/運動会.mov", "812.40"},
      {"/Users/hana/Desktop/スクリーンショット 2024-06-01 10.22.31.png", "1.50"},
      {"/Users/hana/Desktop/report.final.PDF", "2.25"},
      {"/Users/hana/Downloads/archive.tar.gz", "120.00"},
      {"/Users/hana/.profile", "0.00"},
      {"/Users/hana/Music/README", "0.01"},
  };
  HitList hits;
  int day = 1;
  for (const auto& [path, size] : entries) {
    hits.files.push_back(path);
    char date[32];
    // The minute is three times the row counter, 3 for the first row and 30 for the tenth, so the
    // time column differs on every row.
    std::snprintf(date, sizeof date, "2024/05/%02d 09:%02d:00", day, day * 3);
    // The size is the third field and the path the last; the paths mix wide characters, spaces,
    // dots, upper-case extensions and names without an extension.
    hits.infos.push_back(std::string("2024/05/01 00:00:00,") + date + "," + size + "," + path);
    ++day;
  }
  hits.files.push_back("/Users/hana/Temp/記録なし.txt");  // no record: "N/A"
  return hits;
}

TEST_F(ResultWindowTest, ScreenshotOfAWindowWithRows) {
  SearchResultWindow* window = open_ready(sample_hits(), QString("Unknown(FastMode)"), 3.5);
  // Registering and activating the window marks it as the refine target, so the picture shows that
  // state.
  result_windows().push_back(window);
  set_active_window(window);
  window->sort_column(ResultColumn::Name);
  finish_fill(window);
  window->show();
  // 1050 is seventy percent of the 1500 pixel width; grabbing before the splitter reaches it would
  // capture an unsettled layout.
  ASSERT_TRUE(pump_until([window] { return window->splitter()->sizes().front() == 1050; }));
  QItemSelection selection;
  for (int row : {1, 2}) {
    selection.select(window->table_model()->index(row, 0),
                     window->table_model()->index(row, RESULT_COLUMN_COUNT - 1));
  }
  window->table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // Let the view repaint the new selection before the grab.
  QCoreApplication::processEvents();

  const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
  QDir().mkpath(folder);
  const QPixmap shot = window->grab();
  // The pixmap is in device pixels, so the window size is scaled by the ratio.
  EXPECT_EQ(shot.size(), QSize(1500, 750) * shot.devicePixelRatio());
  EXPECT_TRUE(shot.save(folder + "/result_window.png"));
}

}  // namespace
}  // namespace tandrel
