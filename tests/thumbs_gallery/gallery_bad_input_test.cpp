// Hostile and unlucky files in a gallery with the real engine: each keeps its grey tile, the
// others load, and nothing hangs.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "gallery_window_fixture.h"

namespace tandrel {
namespace {

using testing::GallerySandbox;
using testing::GalleryTest;
using testing::settle;

std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string big_endian(std::uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  return big_endian(std::uint32_t(data.size())) + type + data + big_endian(crc32_of(type + data));
}

// A PNG that declares `side` x `side` RGBA pixels and holds almost no data.
std::string png_declaring(std::uint32_t side) {
  const std::string header = big_endian(side) + big_endian(side) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
         png_chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + png_chunk("IEND", "");
}

class GalleryBadInputTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    engine.reset();
    // The real engine without the pauses between attempts.
    set_gallery_engine({{}, [](std::chrono::milliseconds) {}});
  }
  void TearDown() override {
    GalleryTest::TearDown();
    set_gallery_engine({});
  }
};

TEST_F(GalleryBadInputTest, UnloadableFilesKeepTheirGreyTilesAndTheRestLoad) {
  GallerySandbox sandbox;
  const std::string good = sandbox.picture("a_good.png", {200, 100});
  const std::string latin1 = sandbox.picture("b_\xE9t\xE9.jpg", {90, 60}, "JPEG");
  const std::string vanished = sandbox.picture("c_vanished.png", {50, 50});
  const std::string fifo = sandbox.file("d_pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string corrupt = sandbox.write("e_corrupt.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, '\x5A'));
  const std::string huge = sandbox.write("f_huge.png", png_declaring(60000));
  const std::string folder = sandbox.file("g_folder.jpg");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string empty = sandbox.write("h_empty.png", "");

  GalleryWindow* gallery = open_thumbnail_viewer(nullptr, {good, latin1, vanished, fifo, corrupt, huge, folder, empty});
  ASSERT_NE(gallery, nullptr);
  opened_.emplace_back(gallery);
  // The metadata is read in the background; the file vanishes once it is in and before the
  // first refresh (only the reading's tasks run here, not the window's timers).
  for (int i = 0; i < 10000 && !gallery->items_read(); ++i) {
    process_ui_tasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(gallery->items_read());
  ASSERT_EQ(gallery->refresh_count(), 0);
  ASSERT_EQ(::unlink(vanished.c_str()), 0);
  ASSERT_TRUE(testing::settle_until([gallery] { return gallery->refresh_count() == 1; }));
  ASSERT_TRUE(settle());

  const std::vector<std::string> order = item_paths(gallery);
  ASSERT_EQ(order, (std::vector<std::string>{good, latin1, vanished, fifo, corrupt, huge, folder, empty}));
  EXPECT_EQ(gallery->tile_view()->tile_pixmap(0).size(), QSize(120, 60));
  EXPECT_EQ(gallery->tile_view()->tile_pixmap(1).size(), QSize(90, 60));
  for (std::size_t i = 2; i < order.size(); ++i) {
    EXPECT_TRUE(gallery->tile_view()->tile_pixmap(i).isNull()) << order[i];
    EXPECT_EQ(gallery->tile_view()->grid().tile_image_size(i), QSize(120, 120)) << order[i];
  }
  // The non-UTF-8 name is shown readably and previews like any other.
  click(gallery, 1);
  EXPECT_TRUE(gallery->path_label()->text().endsWith(QStringLiteral("b_\\xE9t\\xE9.jpg")));
  ASSERT_TRUE(settle());
  EXPECT_EQ(gallery->preview_label()->pixmap().size(), QSize(90, 60));
  // Sorting by size mid-way through such files: the empty ones first, the window still up.
  gallery->sort_button(GallerySortKey::Size)->click();
  ASSERT_TRUE(settle());
  EXPECT_EQ(gallery->items().front().path, fifo);
}

}  // namespace
}  // namespace tandrel
