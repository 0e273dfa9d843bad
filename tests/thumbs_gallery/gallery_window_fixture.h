/*
 * A Google Test fixture for gallery windows: it runs pending events and empties GALLERY_CACHE and
 * PREVIEW_CACHE around each test, closes the galleries it recorded, and owns a FakeEngine that a
 * test may reset. Galleries recorded by open_gallery are held through QPointer, so TearDown skips
 * any a test has already deleted. The static helpers build paths, read a gallery's items and
 * tiles, and send synthetic mouse and wheel events synchronously through sendEvent.
 */
#pragma once
// Opening galleries in tests: a fixture that closes every gallery and empties the caches after
// each test, and helpers that click tiles and turn the wheel the way a user does.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gallery/gallery_tile_view.h"
#include "gallery/gallery_window.h"
#include "gallery_fixture.h"
#include "thumbs/preview_cache.h"

namespace tandrel::testing {

class GalleryTest : public ::testing::Test {
 protected:
  // Runs pending events, then empties both caches so that no thumbnail or preview carries over
  // from another test.
  void SetUp() override {
    settle();
    GALLERY_CACHE.clear();
    PREVIEW_CACHE.clear();
  }
  void TearDown() override {
    engine.reset();
    for (const QPointer<GalleryWindow>& gallery : opened_)
      if (gallery) gallery->close();
    settle();
    // Flushes deferred deletions so the closed windows are destroyed before the caches are
    // emptied.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GALLERY_CACHE.clear();
    PREVIEW_CACHE.clear();
  }

  // Opens a gallery and waits for its first refresh and its files' metadata; its loader may
  // still be running.
  GalleryWindow* open_gallery(const std::vector<std::string>& paths, QWidget* master = nullptr) {
    // The gallery is recorded so that TearDown closes it. Nothing is recorded, and nullptr comes
    // back, when no window opens, as for an empty list.
    GalleryWindow* gallery = open_thumbnail_viewer(master, paths);
    if (!gallery) return nullptr;
    opened_.emplace_back(gallery);
    EXPECT_TRUE(settle_until([gallery] { return gallery->refresh_count() == 1 && gallery->items_read(); }));
    return gallery;
  }

  // Five-digit numbering keeps name order equal to number order, for example
  // /nowhere/img00007.jpg. The files need not exist.
  static std::vector<std::string> numbered_paths(int count, const char* folder = "/nowhere") {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/img%05d.jpg", i);
      paths.push_back(folder + std::string(name));
    }
    return paths;
  }

  static std::vector<std::string> item_paths(const GalleryWindow* gallery) {
    std::vector<std::string> paths;
    for (const GalleryItem& item : gallery->items()) paths.push_back(item.path);
    return paths;
  }

  static std::size_t shown_tiles(const GalleryWindow* gallery) {
    std::size_t shown = 0;
    for (std::size_t i = 0; i < gallery->items().size(); ++i)
      shown += !gallery->tile_view()->tile_pixmap(i).isNull();
    return shown;
  }

  // Presses at the tile's centre in viewport coordinates. sendEvent delivers at once, so the
  // effect is in place when this returns.
  static void mouse(GalleryWindow* gallery, std::size_t tile, QEvent::Type type) {
    QWidget* viewport = gallery->tile_view()->viewport();
    const QPointF at = gallery->tile_view()->tile_viewport_rect(tile).center();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
  }
  static void click(GalleryWindow* gallery, std::size_t tile) {
    mouse(gallery, tile, QEvent::MouseButtonPress);
    mouse(gallery, tile, QEvent::MouseButtonRelease);
  }
  // Press, release, double-click, release: the sequence Qt delivers for a double click.
  static void double_click(GalleryWindow* gallery, std::size_t tile) {
    click(gallery, tile);
    mouse(gallery, tile, QEvent::MouseButtonDblClick);
    mouse(gallery, tile, QEvent::MouseButtonRelease);
  }

  // A wheel turn over `widget`, delivered to its window as the platform delivers one.
  static void turn_wheel(QWidget* widget, int delta) {
    // The event goes to the widget's QWindow rather than the widget itself, so it takes the
    // window's own route to whatever handles the wheel. A vertical angle delta of 120 is one
    // notch.
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPointF at = widget->mapTo(widget->window(), QPointF(5, 5));
    QWheelEvent event(at, widget->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
  }

  std::unique_ptr<FakeEngine> engine = std::make_unique<FakeEngine>();
  std::vector<QPointer<GalleryWindow>> opened_;
};

}  // namespace tandrel::testing
