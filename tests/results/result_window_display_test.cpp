// What the result window shows without changing what it holds: line breaks in names and paths
// as marks, previews fitted to the pane, a pane the sash cannot squeeze away.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>

#include "results/result_window_fixture.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::ResultWindowTest;

TEST_F(ResultWindowTest, LineBreaksInNamesAndPathsShowAsMarks) {
  const std::vector<std::string> paths = {"/data/new\nfile.txt", "/data/a\r\nb/c\rd.txt",
                                          "/data/plain.txt", "/data/x\xE2\x80\xA8y"};
  SearchResultWindow* window = open_ready(HitList{paths, {}});
  EXPECT_EQ(column_texts(window, ResultColumn::Name),
            (std::vector<QString>{"new↵file.txt", "c↵d.txt", "plain.txt", "x↵y"}));
  EXPECT_EQ(column_texts(window, ResultColumn::Path),
            (std::vector<QString>{"/data/new↵file.txt", "/data/a↵b/c↵d.txt", "/data/plain.txt",
                                  "/data/x↵y"}));
  EXPECT_EQ(window->matched_files(), paths) << "the paths themselves keep their line breaks";
  EXPECT_EQ(window->get_target_files(), paths);
}

// A 500x300 picture: a red frame around blue, so a cropped picture loses its red sides.
QPixmap framed_picture() {
  QImage image(500, 300, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  painter.fillRect(image.rect().adjusted(6, 6, -6, -6), Qt::blue);
  painter.end();
  return QPixmap::fromImage(image);
}

// The columns of the label's middle row that show the picture, and whether both ends are red.
struct Shown {
  int width = 0;
  bool red_left = false, red_right = false;
};

Shown shown_picture(QLabel* label) {
  const QImage image = label->grab().toImage();
  const int y = image.height() / 2;
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x) {
    const QColor c = image.pixelColor(x, y);
    if (c.red() > 150 || c.blue() > 150) {
      if (first < 0) first = x;
      last = x;
    }
  }
  if (first < 0) return {};
  auto red = [&](int x) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > 150 && c.blue() < 100;
  };
  return {last - first + 1, red(first), red(last)};
}

TEST_F(ResultWindowTest, PreviewFitsThePaneKeepingItsProportions) {
  SearchResultWindow* window = open_ready(HitList{{"/data/a.jpg"}, {}});
  window->resize(1200, 700);
  window->show();
  // After the initial sash placement, which would undo the sizes set below.
  ASSERT_TRUE(testing::pump_until([window] { return window->splitter()->sizes().front() == 840; }));
  QLabel* label = window->preview_label();
  const QPixmap picture = framed_picture();
  label->setPixmap(picture);

  for (const int pane : {250, 450, 700}) {
    SCOPED_TRACE(pane);
    window->splitter()->setSizes({1200 - pane, pane});
    QCoreApplication::processEvents();
    const Shown shown = shown_picture(label);
    EXPECT_TRUE(shown.red_left && shown.red_right) << "the whole width is in view";
    EXPECT_EQ(shown.width, std::min(500, label->contentsRect().width()))
        << "scaled down to the pane, never up";
  }
  EXPECT_EQ(label->pixmap().size(), QSize(500, 300)) << "the picture itself stays as made";
  EXPECT_EQ(label->pixmap().cacheKey(), picture.cacheKey());
}

TEST_F(ResultWindowTest, SashLeavesThePreviewAUsableWidth) {
  SearchResultWindow* window = open_ready(HitList{{"/data/a.jpg"}, {}});
  window->resize(1200, 700);
  window->show();
  QCoreApplication::processEvents();
  window->splitter()->setSizes({1190, 10});
  QCoreApplication::processEvents();
  EXPECT_GE(window->splitter()->widget(1)->width(), SearchResultWindow::PREVIEW_MIN_WIDTH);
}

}  // namespace
}  // namespace tandrel
