// The preview pane: placeholder, apply / failure / clear tasks, stale requests, the caches.

#include "core/task_queue.h"
#include "thumbs/preview_cache.h"
#include "thumbs/preview_pane.h"
#include "thumbs/preview_texts.h"
#include "thumbs/thumb_fixtures.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace tandrel {
namespace {

using test::solid_image;
using test::write_bytes;
using test::write_image;

const QString FAILED = QStringLiteral("【プレビュー非表示】\n\n");

class PreviewPane : public ::testing::Test {
 protected:
  void SetUp() override {
    finish_loads();
    PREVIEW_CACHE.clear();
    GALLERY_CACHE.clear();
  }
  void TearDown() override { finish_loads(); }

  // Waits for every load worker, then runs the tasks they posted.
  static void finish_loads() {
    while (preview_loads_in_flight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    process_ui_tasks();
  }
  std::string picture(const std::string& name, QSize size, QColor colour = Qt::blue) {
    const std::string path = sandbox.file(name);
    write_image(path, solid_image(size.width(), size.height(), QImage::Format_RGB32, colour), "png");
    return path;
  }
  static QString overlay(const QLabel& label) { return label.property("tandrel_overlay_text").toString(); }
  static bool shows_size(const QLabel& label, QSize size) {
    return label.text().isEmpty() && label.pixmap().size() == size;
  }

  test::ThumbSandbox sandbox;
  QLabel label{QStringLiteral("PREVIEW")};
};

TEST_F(PreviewPane, FirstRequestLoadsSecondIsServedFromTheCache) {
  const std::string path = picture("a.png", {800, 400});
  update_preview_label(&label, path);
  EXPECT_EQ(label.text(), PREVIEW_LOADING_TEXT);
  EXPECT_TRUE(label.styleSheet().contains(QStringLiteral("#121212")));
  finish_loads();
  EXPECT_TRUE(shows_size(label, {500, 250}));
  ASSERT_TRUE(PREVIEW_CACHE.contains(path));

  QLabel other;
  update_preview_label(&other, path);
  EXPECT_EQ(preview_loads_in_flight(), 0);
  EXPECT_TRUE(shows_size(other, {500, 250})) << other.text().toStdString();
}

TEST_F(PreviewPane, ChangedFileStillShowsTheCachedPreview) {
  const std::string path = picture("c.png", {100, 100}, Qt::blue);
  update_preview_label(&label, path);
  finish_loads();
  picture("c.png", {60, 60}, Qt::red);
  update_preview_label(&label, path);
  EXPECT_EQ(label.pixmap().size(), QSize(100, 100));
}

TEST_F(PreviewPane, OnlyTheNewestRequestIsShownAndCached) {
  const std::string a = picture("a.png", {40, 40});
  const std::string b = picture("b.png", {30, 20});
  update_preview_label(&label, a);
  update_preview_label(&label, b);
  finish_loads();
  EXPECT_TRUE(shows_size(label, {30, 20}));
  EXPECT_FALSE(PREVIEW_CACHE.contains(a));
  EXPECT_TRUE(PREVIEW_CACHE.contains(b));

  update_preview_label(&label, a);  // made again, not served from a cache
  EXPECT_EQ(label.text(), PREVIEW_LOADING_TEXT);
  finish_loads();
  EXPECT_TRUE(shows_size(label, {40, 40}));
}

TEST_F(PreviewPane, RequestInAnotherWindowLeavesTheFirstLoading) {
  QLabel second;
  update_preview_label(&label, picture("a.png", {40, 40}));
  update_preview_label(&second, picture("b.png", {30, 20}));
  finish_loads();
  EXPECT_EQ(label.text(), PREVIEW_LOADING_TEXT);
  EXPECT_TRUE(shows_size(second, {30, 20}));
}

TEST_F(PreviewPane, FailureWordingFollowsSizeAndExtension) {
  struct Case {
    const char* name;
    std::uintmax_t bytes;  // 0: the file is gone
    const QString& reason;
  };
  const std::uintmax_t five_mb = 5u * 1048576u;
  const Case cases[] = {
      {"big.psd", five_mb + 1, PREVIEW_SIZE_REASON},
      {"big.PSD", five_mb + 1, PREVIEW_SIZE_REASON},
      {"noext", five_mb + 1, PREVIEW_SIZE_REASON},
      {"big.png", five_mb + 1, PREVIEW_UNSUPPORTED_REASON},
      {"big.JPEG", five_mb + 1, PREVIEW_UNSUPPORTED_REASON},
      {"exact.psd", five_mb, PREVIEW_UNSUPPORTED_REASON},
      {"small.psd", 10, PREVIEW_UNSUPPORTED_REASON},
      {"gone.psd", 0, PREVIEW_UNSUPPORTED_REASON},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    if (c.bytes) {
      write_bytes(path, "x");
      std::filesystem::resize_file(path, c.bytes);
    }
    update_preview_label(&label, path);
    finish_loads();
    EXPECT_EQ(label.text(), FAILED + c.reason) << c.name;
    EXPECT_TRUE(label.pixmap().isNull()) << c.name;
    EXPECT_TRUE(label.styleSheet().contains(QStringLiteral("#BEBEBE"))) << c.name;
  }
}

TEST_F(PreviewPane, GalleryTileIsThePlaceholderAndStaysWhenThePreviewFails) {
  QPixmap tile(64, 48);
  tile.fill(Qt::magenta);
  const std::string broken = sandbox.file("broken.psd");
  write_bytes(broken, "no picture");
  store_gallery_tile(broken, tile);

  update_preview_label(&label, broken);
  EXPECT_EQ(overlay(label), PREVIEW_LOADING_TEXT);
  EXPECT_FALSE(label.pixmap().isNull());
  finish_loads();
  EXPECT_TRUE(overlay(label).isEmpty());
  EXPECT_TRUE(label.text().isEmpty());
  EXPECT_EQ(label.pixmap().toImage(), tile.toImage());

  const std::string fine = picture("fine.png", {20, 20});
  store_gallery_tile(fine, tile);
  update_preview_label(&label, fine);
  finish_loads();
  EXPECT_TRUE(shows_size(label, {20, 20}));
  EXPECT_TRUE(overlay(label).isEmpty());
}

// No thread left to start the load with: the request ends as a failed preview (the failure text,
// or the gallery tile alone), and nothing escapes into the caller's click handler.
TEST_F(PreviewPane, LoadThatCannotStartIsAFailedPreview) {
  QPixmap tile(64, 48);
  tile.fill(Qt::magenta);
  const std::string plain = picture("plain.png", {40, 30});
  const std::string shown = picture("shown.png", {40, 30});
  store_gallery_tile(shown, tile);

  fail_preview_thread_starts_for_testing(true);
  EXPECT_NO_THROW(update_preview_label(&label, plain));
  EXPECT_EQ(label.text(), FAILED + PREVIEW_UNSUPPORTED_REASON);
  EXPECT_NO_THROW(update_preview_label(&label, shown));
  fail_preview_thread_starts_for_testing(false);
  EXPECT_TRUE(label.text().isEmpty());
  EXPECT_TRUE(overlay(label).isEmpty());
  EXPECT_EQ(label.pixmap().toImage(), tile.toImage());
  EXPECT_EQ(preview_loads_in_flight(), 0);
  EXPECT_FALSE(PREVIEW_CACHE.contains(plain));

  update_preview_label(&label, plain);  // threads again: the preview is made
  finish_loads();
  EXPECT_TRUE(shows_size(label, {40, 30}));
}

TEST_F(PreviewPane, ClosedWindowGetsNothingButTheCacheDoes) {
  const std::string path = picture("a.png", {40, 40});
  auto* doomed = new QLabel;
  QPointer<QLabel> watch(doomed);
  update_preview_label(doomed, path);
  delete doomed;
  finish_loads();
  EXPECT_TRUE(watch.isNull());
  EXPECT_TRUE(PREVIEW_CACHE.contains(path));

  auto* failing = new QLabel;
  const std::string broken = sandbox.file("broken.psd");
  write_bytes(broken, "no picture");
  update_preview_label(failing, broken);
  delete failing;
  finish_loads();  // the failure task must not touch the deleted label
}

TEST_F(PreviewPane, RequestRemovesTheClickActionAndResetsTheCursor) {
  int clicks = 0;
  set_preview_click_action(&label, [&] { ++clicks; });
  label.setCursor(Qt::PointingHandCursor);
  ASSERT_TRUE(has_preview_click_action(&label));
  update_preview_label(&label, picture("a.png", {10, 10}));
  EXPECT_FALSE(has_preview_click_action(&label));
  EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
  finish_loads();
}

TEST(ImageCacheBound, EvictsLeastRecentlyUsedByBytes) {
  QPixmap tile(10, 10);  // 400 bytes at 32 bits
  tile.fill(Qt::black);
  const std::size_t cost = ImageCache::cost(tile);
  ImageCache cache(3 * cost);
  cache.store("a", tile);
  cache.store("b", tile);
  cache.store("c", tile);
  ASSERT_NE(cache.find("a"), nullptr);  // a becomes the most recent
  cache.store("d", tile);
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("c"));
  EXPECT_TRUE(cache.contains("d"));
  EXPECT_EQ(cache.bytes(), 3 * cost);

  cache.store("c", tile);  // replacing does not double-count
  EXPECT_EQ(cache.bytes(), 3 * cost);

  QPixmap huge(40, 40);
  cache.store("huge", huge);
  EXPECT_FALSE(cache.contains("huge"));
  EXPECT_EQ(cache.size(), 3u);
}

}  // namespace
}  // namespace tandrel
