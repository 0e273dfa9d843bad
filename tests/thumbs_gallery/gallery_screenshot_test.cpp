// Grabs a gallery with thumbnails and a clicked tile (a picture with a prompt, shown under its
// preview) to <build>/screenshots/gallery.png, so that its layout, colours and texts can be
// looked at without a display.

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include "gallery_window_fixture.h"
#include "support/picture_words.h"
#include "thumbs/preview_description.h"
#include "ui/window_placement.h"

namespace tandrel {
namespace {

using testing::GallerySandbox;
using testing::GalleryTest;

TEST_F(GalleryTest, Screenshot) {
  GallerySandbox sandbox;
  engine.reset();
  std::vector<std::string> paths;
  const QSize sizes[] = {{400, 300}, {300, 400}, {500, 500}, {800, 200}, {120, 640}, {60, 40}};
  for (int i = 0; i < 23; ++i) {
    const QColor colour = QColor::fromHsv((i * 37) % 360, 160, 220);
    char name[32];
    std::snprintf(name, sizeof name, "photo_%02d.png", i);
    paths.push_back(sandbox.picture(name, sizes[i % 6], "PNG", colour));
  }
  // The clicked one (the third by name, after broken.jpg): a generated picture with its prompt,
  // Japanese and English.
  paths[1] = sandbox.write("photo_01.png", testing::png_with_utf8_text(
      sizes[1], "parameters",
      "\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91\xE3\x81\xAE\xE6\xB5\xB7\xE8\xBE\xBA\xE3\x80\x81"
      "\xE3\x80\x8C\xE9\x9D\x99\xE3\x81\x8B\xE3\x81\xAA\xE6\xB3\xA2\xE3\x80\x8D\xE3\x80\x82 "
      "masterpiece, best quality, a lighthouse on a cliff at sunset, warm light, "
      "wide angle, highly detailed, film grain\nNegative prompt: blurry, lowres\n"
      "Steps: 30, Sampler: DPM++ 2M, CFG scale: 7, Seed: 1234567890, Size: 512x512",
      QColor::fromHsv(74, 160, 220)));
  paths.push_back(sandbox.write("broken.jpg", "not a picture"));
  GalleryWindow* gallery = open_gallery(paths);
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(testing::settle());
  click(gallery, 2);
  ASSERT_TRUE(testing::settle());
  EXPECT_TRUE(gallery->preview_description()->isVisible());
  const QRect screen = available_screen_geometry(gallery);
  EXPECT_LE(gallery->width(), screen.width());
  EXPECT_LT(gallery->height(), screen.height()) << "room for a title bar";

  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(gallery->grab().save(dir + QStringLiteral("/gallery.png")));
}

}  // namespace
}  // namespace tandrel
