// What the result window shows without changing what it holds: line breaks in names and paths
// as marks, previews fitted to the pane (as drawn and as told to screen readers), a pane the sash
// cannot squeeze away.

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

#include "results/fitted_preview_label.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/picture_words.h"
#include "thumbs/preview_description.h"
#include "thumbs/preview_pane.h"

namespace tandrel {
namespace {

using testing::HitList;
using testing::ResultWindowTest;

// Each line break shows as one mark: "\r\n" gives one mark, not two, as does a lone "\r" and the
// last path's multi-byte sequence; the name is taken after the last slash of the raw path.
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
  // With nothing selected, the target files are the whole matched list.
  EXPECT_EQ(window->get_target_files(), paths);
}

// A 500x300 picture: a red frame around blue, so a cropped picture loses its red sides.
QPixmap framed_picture() {
  // A 6-pixel red border around blue.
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

// Scans the middle row of a grab of the label: the first and last pixel that is strongly red or
// blue bound the picture, and the width is last - first + 1; with neither colour found, the width
// is zero.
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
    // Red means high red and low blue, so the blue inside does not count as an edge.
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

  // Panes of 250 and 450 are narrower than the 500-pixel picture, and 700 is wider, where the
  // shown width must stay 500.
  for (const int pane : {250, 450, 700}) {
    SCOPED_TRACE(pane);
    window->splitter()->setSizes({1200 - pane, pane});
    QCoreApplication::processEvents();
    const Shown shown = shown_picture(label);
    EXPECT_TRUE(shown.red_left && shown.red_right) << "the whole width is in view";
    EXPECT_EQ(shown.width, std::min(500, label->contentsRect().width()))
        << "scaled down to the pane, never up";
  }
  // Scaling happens only when drawing: the stored pixmap keeps its size and has the cache key of
  // the pixmap that was set.
  EXPECT_EQ(label->pixmap().size(), QSize(500, 300)) << "the picture itself stays as made";
  EXPECT_EQ(label->pixmap().cacheKey(), picture.cacheKey());
}

// A picture wider or taller than the pane, or smaller: whole, centred, never touching the pane's
// edge (where it would look cut at the window's edge), and a screen reader is told the same place
// and size as drawn.
TEST_F(ResultWindowTest, PreviewIsCentredWithinThePaneAndToldAsDrawn) {
  SearchResultWindow* window = open_ready(HitList{{"/data/a.jpg"}, {}});
  window->resize(1200, 700);
  window->show();
  ASSERT_TRUE(testing::pump_until([window] { return window->splitter()->sizes().front() == 840; }));
  // qobject_cast gives null if the label is of another type, which the assert catches.
  auto* label = qobject_cast<FittedPreviewLabel*>(window->preview_label());
  ASSERT_NE(label, nullptr);
  QWidget* pane = window->splitter()->widget(1);
  struct Case {
    int pane;
    QSize picture;
  };
  // The cases are wider than the pane, taller than it, larger both ways, smaller than the pane
  // (200x120 in 250), and close to the pane's own proportions.
  for (const Case c : {Case{300, {500, 300}}, Case{450, {300, 500}}, Case{700, {500, 500}},
                       Case{250, {200, 120}}, Case{380, {500, 281}}}) {
    SCOPED_TRACE(::testing::Message() << c.pane << " " << c.picture.width() << "x" << c.picture.height());
    QPixmap picture(c.picture);
    picture.fill(Qt::red);
    label->setPixmap(picture);
    window->splitter()->setSizes({1200 - c.pane, c.pane});
    QCoreApplication::processEvents();
    const QRect drawn = label->picture_rect();
    // picture_rect is in label coordinates, so it is mapped into the pane to check a one-pixel
    // margin from the pane's edge.
    const QRect in_pane(label->mapTo(pane, drawn.topLeft()), drawn.size());
    EXPECT_TRUE(pane->rect().adjusted(1, 1, -1, -1).contains(in_pane)) << "inside, off the pane's edge";
    EXPECT_LE(drawn.width(), c.picture.width()) << "never scaled up";
    EXPECT_NEAR(double(drawn.width()) / drawn.height(),
                double(c.picture.width()) / c.picture.height(), 0.02);
    const QRect area = label->contentsRect();
    // Fitted means one side fills the contents area, or the picture is shown at its own size when
    // it already fits.
    EXPECT_TRUE(drawn.width() == area.width() || drawn.height() == area.height() ||
                drawn.size() == c.picture)
        << "as large as the pane allows";
    // A tolerance of one pixel allows for an odd leftover width or height.
    EXPECT_LE(std::abs(drawn.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(drawn.center().y() - area.center().y()), 1);

    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Graphic);
    QAccessibleImageInterface* image = told->imageInterface();
    ASSERT_NE(image, nullptr);
    // The image interface reports the drawn size and the screen position of the drawn rectangle,
    // not the pixmap's size.
    EXPECT_EQ(image->imageSize(), drawn.size());
    EXPECT_EQ(image->imagePosition(), label->mapToGlobal(drawn.topLeft()));
  }
  // With text in place of a picture, the label is reported as static text with no image interface.
  label->setPixmap(QPixmap());
  label->setText(QStringLiteral("読み込み中"));
  QAccessibleInterface* told = QAccessible::queryAccessibleInterface(label);
  EXPECT_EQ(told->role(), QAccessible::StaticText);
  EXPECT_TRUE(told->text(QAccessible::Name).contains(QStringLiteral("読み込み中")));
  EXPECT_EQ(told->imageInterface(), nullptr);
}

TEST_F(ResultWindowTest, SashLeavesThePreviewAUsableWidth) {
  SearchResultWindow* window = open_ready(HitList{{"/data/a.jpg"}, {}});
  window->resize(1200, 700);
  window->show();
  QCoreApplication::processEvents();
  // Asks for a 10-pixel pane; the splitter keeps it at least PREVIEW_MIN_WIDTH wide.
  window->splitter()->setSizes({1190, 10});
  QCoreApplication::processEvents();
  EXPECT_GE(window->splitter()->widget(1)->width(), SearchResultWindow::PREVIEW_MIN_WIDTH);
}

// A generated picture's prompt shows under its preview; the window still fits 1280 x 720 with the
// pane at its narrowest, where the text needs the most lines.
TEST_F(ResultWindowTest, PicturesPromptShowsUnderThePreviewAndTheWindowStillFits) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string prompt = testing::prompt_text(300);
  const std::string worded = folder.path().toStdString() + "/a.png";
  std::ofstream(worded, std::ios::binary) << testing::png_with_text({400, 300}, "parameters", prompt);
  const std::string plain = folder.path().toStdString() + "/b.txt";
  // The text file contains the keyword but is not a picture, so it must show no description.
  std::ofstream(plain, std::ios::binary) << "parameters: not a picture";

  SearchResultWindow* window = open_ready(HitList{{worded, plain}, {}});
  window->resize(1280, 720);
  window->show();
  // 896 is 70% of 1280.
  ASSERT_TRUE(testing::pump_until([window] { return window->splitter()->sizes().front() == 896; }));
  PreviewDescriptionView* line = window->preview_description();
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->isVisible());

  // The arrow keys ask for the preview at once.
  window->table_view()->setCurrentIndex(window->table_model()->index(1, 1));
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(window->table_view(), &up);
  ASSERT_EQ(window->last_preview_request(), worded);
  ASSERT_TRUE(testing::pump_until([line] { return line->isVisible() && preview_loads_in_flight() == 0; }));
  // Only the first 200 bytes of the 300-character prompt are shown.
  EXPECT_EQ(line->description(), QString::fromStdString(prompt.substr(0, 200)));

  QWidget* pane = window->splitter()->widget(1);
  // The narrowest pane wraps the text into the most lines, which is where the minimum height is
  // tested.
  for (const int width : {SearchResultWindow::PREVIEW_MIN_WIDTH, 384, 700}) {
    SCOPED_TRACE(width);
    window->splitter()->setSizes({1280 - width, width});
    QCoreApplication::processEvents();
    const QSize least = window->minimumSizeHint();
    EXPECT_LE(least.width(), 1280);
    EXPECT_LE(least.height(), 720);
    EXPECT_TRUE(pane->rect().contains(line->geometry())) << "inside its pane";
    EXPECT_GE(line->geometry().top(), window->preview_label()->geometry().bottom()) << "under the picture";
    EXPECT_GT(window->preview_label()->height(), line->height()) << "the picture keeps most of the pane";
  }

  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(window->table_view(), &down);
  ASSERT_EQ(window->last_preview_request(), plain);
  // After the load ends, the extra event pass applies the hidden state before it is checked.
  ASSERT_TRUE(testing::pump_until([] { return preview_loads_in_flight() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(line->isVisible());
}

}  // namespace
}  // namespace tandrel
