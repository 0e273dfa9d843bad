// The folder-map image: geometry and colours read back from the written PNG, band and tile
// painting, tall images, and failures that leave nothing behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include "foldermap/map_export_plan.h"
#include "foldermap/map_fixtures.h"
#include "foldermap/map_image_renderer.h"
#include "platform/qt_printers.h"

namespace tandrel {
namespace {

using testing::colour_at;
using testing::hits_for;
using testing::layout_of;
using testing::read_png;

// Fixture with a fresh temporary folder for each test.
class MapImageTest : public ::testing::Test {
 protected:
  // Builds a path in the folder and converts it with QFile::encodeName to the local 8-bit
  // file-name form, because generate_and_save takes std::string paths.
  std::string file(const char* name) const {
    return QFile::encodeName(dir_.filePath(QString::fromUtf8(name))).toStdString();
  }
  // Names of every entry in the folder, files and folders alike. Tests compare this against a
  // single name, so the iteration order does not matter.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path().toStdString())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  QTemporaryDir dir_;
};

// Whether any pixel of the rectangle is near white (label text).
bool has_text(const QImage& image, const QRect& area) {
  // QRect's right() and bottom() are inclusive (left + width - 1), so these loops visit exactly
  // the rectangle's pixels.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y).lightness() > 180) return true;
    }
  }
  return false;
}

// One file path gives four boxes (root plus three folder levels) on a diagonal. Box i is 200 x 50
// at x = 50 + 240 i, y = 30 + 80 i, and only box 3, which holds the hit, is highlighted. The image
// is 30 + 80 x 3 + 50 + 130 = 450 high and 50 + 240 x 3 + 200 + 400 = 1370 wide.
TEST_F(MapImageTest, BoxesLinesAndLabelsAtScaleOne) {
  const auto layout = layout_of({"/Users/a/Docs/one.txt"});
  const std::string out = file("map.png");
  ASSERT_TRUE(generate_and_save(*layout, 1.0, out).saved());
  const QImage image = read_png(out);
  ASSERT_EQ(image.size(), QSize(1370, 450));
  EXPECT_EQ(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888, true)
      << "8-bit RGB without transparency";
  EXPECT_FALSE(image.hasAlphaChannel());
  // Both opposite corners show the background colour, so nothing reaches the image edges.
  EXPECT_EQ(colour_at(image, 0, 0), "#0F0F0F");
  EXPECT_EQ(colour_at(image, 1369, 449), "#0F0F0F");
  const int xs[] = {50, 290, 530, 770};
  for (int i = 0; i < 4; ++i) {
    const int x = xs[i], y = 30 + 80 * i;
    const bool hit = i == 3;
    const QString outline = hit ? "#00B0FF" : "#666666";
    const QString fill = hit ? "#2C3E50" : "#444444";
    // The outline is one pixel on every edge, corners included; the fill is inside it.
    for (const QPoint p : {QPoint(x, y), QPoint(x + 200, y), QPoint(x, y + 50), QPoint(x + 200, y + 50),
                           QPoint(x + 100, y), QPoint(x, y + 25)}) {
      EXPECT_EQ(colour_at(image, p.x(), p.y()), outline) << i << " " << p.x() << "," << p.y();
    }
    // Pixels just inside opposite corners must already be fill, which shows the outline is exactly
    // one pixel wide.
    EXPECT_EQ(colour_at(image, x + 1, y + 1), fill) << i;
    EXPECT_EQ(colour_at(image, x + 199, y + 49), fill) << i;
    EXPECT_EQ(colour_at(image, x - 1, y + 10), "#0F0F0F") << i;
    EXPECT_EQ(colour_at(image, x + 201, y + 10), i < 3 ? "#0F0F0F" : "#0F0F0F") << i;
    // The label lies within the box's middle 80 pixels.
    EXPECT_TRUE(has_text(image, QRect(x + 60, y + 5, 80, 40))) << i;
  }
  // Connectors: down from the middle of a parent's lower edge, across to the child's left edge.
  for (int i = 1; i < 4; ++i) {
    // The parent is box i - 1 at parent_x. Its connector leaves the middle of the parent's lower
    // edge at parent_x + 100 and turns at the child's middle height, y + 25. It then runs to the
    // child's left edge at parent_x + 240; the check at parent_x + 170 falls midway.
    const int parent_x = xs[i - 1], y = 30 + 80 * i;
    EXPECT_EQ(colour_at(image, parent_x + 100, y - 10), "#444444") << i;  // between the boxes
    EXPECT_EQ(colour_at(image, parent_x + 100, y + 25), "#444444") << i;  // the corner
    EXPECT_EQ(colour_at(image, parent_x + 170, y + 25), "#444444") << i;
    EXPECT_EQ(colour_at(image, parent_x + 170, y + 24), "#0F0F0F") << i;  // one pixel thick
    EXPECT_EQ(colour_at(image, parent_x + 101, y - 10), "#0F0F0F") << i;
  }
  // The two lines of the highlighted label: name above the middle, count below it.
  EXPECT_TRUE(has_text(image, QRect(820, 270 + 9, 100, 15)));
  // Second text line, the count, sits below the middle at y + 25.
  EXPECT_TRUE(has_text(image, QRect(820, 270 + 26, 100, 15)));
}

// Scale 0.5 halves the image to 685 x 225 and every coordinate with it. Box 3 moves from (770,
// 270) to (385, 135). The outlines must still be one pixel wide, with fill directly beside them.
TEST_F(MapImageTest, AtHalfScaleOutlinesStayOnePixel) {
  const auto layout = layout_of({"/Users/a/Docs/one.txt"});
  const std::string out = file("half.png");
  ASSERT_TRUE(generate_and_save(*layout, 0.5, out).saved());
  const QImage image = read_png(out);
  ASSERT_EQ(image.size(), QSize(685, 225));
  // Box 0 spans (25, 15) .. (125, 40).
  EXPECT_EQ(colour_at(image, 25, 20), "#666666");
  EXPECT_EQ(colour_at(image, 26, 20), "#444444");
  EXPECT_EQ(colour_at(image, 125, 20), "#666666");
  EXPECT_EQ(colour_at(image, 124, 20), "#444444");
  EXPECT_EQ(colour_at(image, 30, 15), "#666666");
  EXPECT_EQ(colour_at(image, 30, 16), "#444444");
  // Box 3 at (385, 135) is highlighted.
  EXPECT_EQ(colour_at(image, 385, 140), "#00B0FF");
  EXPECT_EQ(colour_at(image, 386, 141), "#2C3E50");
  // Line across to box 1 at y = (110 + 25) / 2, whole part 67.
  EXPECT_EQ(colour_at(image, 100, 67), "#444444");
}

// Draws the same layout three ways and requires pixel-identical images: whole, one-row bands split
// into 157-pixel tiles, and seven-row bands. The extra hits add a long name, a Japanese name and a
// name with line breaks, so the labels cross band and tile edges.
TEST_F(MapImageTest, BandsAndTilesPaintTheSameImage) {
  std::vector<std::string> hits = hits_for(12, 5);
  hits.push_back("/s00003/a rather long folder name that overflows its box/x.jpg");
  hits.push_back("/c1/c2/日本語のフォルダ名/x.jpg");
  hits.push_back("/c1/a\nname\nwith\nfive\nline breaks/x.jpg");
  const auto layout = layout_of(hits);
  // Each scale reuses the same three file names, so the second pass replaces the first pass's
  // images.
  for (const double scale : {1.0, 0.37}) {
    const std::string whole = file("whole.png");
    const std::string pieces = file("pieces.png");
    ASSERT_TRUE(generate_and_save(*layout, scale, whole).saved());
    MapImageLimits small;
    small.band_bytes = 1;   // one row per band
    small.tile_width = 157;  // cuts through boxes, lines and labels
    ASSERT_TRUE(generate_and_save(*layout, scale, pieces, small).saved());
    MapImageLimits some;
    some.band_bytes = 4 * 1500 * 7;  // seven rows per band
    const std::string bands = file("bands.png");
    ASSERT_TRUE(generate_and_save(*layout, scale, bands, some).saved());
    const QImage expected = read_png(whole);
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(read_png(pieces) == expected) << scale;
    EXPECT_TRUE(read_png(bands) == expected) << scale;
  }
}

// hits_for(420, 1) puts root and c1 in the first two levels, with 418 siblings of c1. The 420 rows
// give 30 + 80 x 419 + 50 + 130 = 33730 pixels of height, and two levels give 890 of width.
TEST_F(MapImageTest, ImagesTallerThanThePainterLimitAreWrittenWhole) {
  // 420 folders: 33,730 pixels high at scale 1.
  const auto layout = layout_of(hits_for(420, 1));
  const std::string out = file("tall.png");
  ASSERT_TRUE(generate_and_save(*layout, 1.0, out).saved());
  const QImage image = read_png(out);
  ASSERT_EQ(image.size(), QSize(890, 33730));
  const int y = 30 + 80 * 419;
  // The last row, 419, is the final sibling in the second column at x = 290.
  EXPECT_EQ(colour_at(image, 290, y), "#00B0FF");
  EXPECT_EQ(colour_at(image, 295, y + 5), "#2C3E50");
  EXPECT_EQ(colour_at(image, 150, y + 25), "#444444");  // the root's last line down ends here
  EXPECT_EQ(colour_at(image, 150, y + 26), "#0F0F0F");
  // The root's connector at x = 50 + 100 runs down through the whole column, so it is drawn at y =
  // 20000, far from both ends.
  EXPECT_EQ(colour_at(image, 150, 20000), "#444444");
  EXPECT_TRUE(has_text(image, QRect(330, y + 5, 120, 40)));
}

// 200 folders over 7 levels measure 2090 x 16130. The safe_ratio from map_scale_question must draw
// that layout at exactly 1036 x 8000.
TEST_F(MapImageTest, TheSafeRatioImageIs1036By8000) {
  const auto layout = layout_of(hits_for(200, 6));
  const MapScaleQuestion question = map_scale_question(layout->calc_size());
  const std::string out = file("safe.png");
  ASSERT_TRUE(generate_and_save(*layout, question.safe_ratio, out).saved());
  const QImage image = read_png(out);
  EXPECT_EQ(image.size(), QSize(1036, 8000));
  // The first box at (50, 30) x 8000/16130, whole part (24, 14).
  EXPECT_EQ(colour_at(image, 24, 14), "#666666");
}

// Every failure must return its status with a non-empty reason and leave no file behind. The
// existing "old" file must survive, even in the OutOfMemory case that targets it.
TEST_F(MapImageTest, FailuresLeaveNoFileBehind) {
  const auto layout = layout_of({"/a/b.txt"});
  const std::string existing = file("keep.png");
  {
    QFile keep(QString::fromStdString(existing));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("old");
  }
  struct Case {
    std::string path;
    MapImageResult::Status status;
  };
  MapImageLimits tight;
  // A row of this image needs far more than 100 bytes, so this limit forces the OutOfMemory
  // status.
  tight.max_row_bytes = 100;
  const std::string missing_folder = file("no/such/folder/map.png");
  const std::string a_folder = dir_.path().toStdString();
  const std::string under_a_file = existing + "/map.png";
  for (const auto& [path, status] : std::vector<Case>{{missing_folder, MapImageResult::Status::Failed},
                                                      {a_folder, MapImageResult::Status::Failed},
                                                      {under_a_file, MapImageResult::Status::Failed}}) {
    const MapImageResult result = generate_and_save(*layout, 1.0, path);
    EXPECT_EQ(result.status, status) << path;
    EXPECT_FALSE(result.reason.isEmpty()) << path;
  }
  const MapImageResult memory = generate_and_save(*layout, 1.0, existing, tight);
  EXPECT_EQ(memory.status, MapImageResult::Status::OutOfMemory);
  // Scale 0 is rejected as Failed and creates no zero.png.
  EXPECT_EQ(generate_and_save(*layout, 0, file("zero.png")).status, MapImageResult::Status::Failed);
  // Only the untouched file remains: no partial image, no temporary file.
  EXPECT_EQ(entries(), std::vector<std::string>{"keep.png"});
  QFile keep(QString::fromStdString(existing));
  ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
  EXPECT_EQ(keep.readAll(), "old");
}

// A second save over an existing image replaces it completely. The result has the one-folder size,
// 30 + 50 + 130 = 210 high and 50 + 200 + 400 = 650 wide, and leaves no temporary file.
TEST_F(MapImageTest, AnExistingImageIsReplacedWhole) {
  const std::string out = file("again.png");
  ASSERT_TRUE(generate_and_save(*layout_of(hits_for(12, 3)), 1.0, out).saved());
  ASSERT_TRUE(generate_and_save(*layout_of({"/x.txt"}), 1.0, out).saved());
  EXPECT_EQ(read_png(out).size(), QSize(650, 210));
  EXPECT_EQ(entries(), std::vector<std::string>{"again.png"});
}

}  // namespace
}  // namespace tandrel
