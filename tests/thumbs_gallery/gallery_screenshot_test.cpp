// Grabs a gallery with thumbnails and a clicked tile to <build>/screenshots/gallery.png, so that
// its layout, colours and texts can be looked at without a display.

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include "gallery_window_fixture.h"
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
  paths.push_back(sandbox.write("broken.jpg", "not a picture"));
  GalleryWindow* gallery = open_gallery(paths);
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(testing::settle());
  click(gallery, 2);
  ASSERT_TRUE(testing::settle());
  const QRect screen = available_screen_geometry(gallery);
  EXPECT_LE(gallery->width(), screen.width());
  EXPECT_LT(gallery->height(), screen.height()) << "room for a title bar";

  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(gallery->grab().save(dir + QStringLiteral("/gallery.png")));
}

}  // namespace
}  // namespace tandrel
