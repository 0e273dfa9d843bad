// The budgets of a decode: files that declare enormous or endless pictures within the pixel
// limit, the shared memory budget of concurrent decodes, the scan and time limits, the header of
// the format really decoded, and the last resort that never pays for a refused picture.

#include "core/capabilities.h"
#include "thumbs/bomb_fixtures.h"
#include "thumbs/box_fit.h"
#include "thumbs/decode_budget.h"
#include "thumbs/image_decode.h"
#include "thumbs/image_header.h"
#include "thumbs/thumb_fixtures.h"
#include "thumbs/thumbnail_engine.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

using test::solid_image;
using test::write_bytes;

class DecodeBudget : public ::testing::Test {
 protected:
  void SetUp() override { capabilities().image_support = true; }
  void TearDown() override {
    set_decode_time_limit(DECODE_TIME_LIMIT);
    EXPECT_EQ(decode_memory_budget().in_use(), 0u) << "a reservation was left behind";
    EXPECT_TRUE(QDir(QString::fromStdString(sandbox.temp_folder()))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
  }
  bool thumbnailer_ran() const { return !sandbox.recorded_arguments().empty(); }

  test::ThumbSandbox sandbox;
  test::TerminalCapture terminal;
};

// A picture that comes back must be the whole picture fitted into the box: these files are of
// one colour everywhere (colour 0, or the grey of all-zero JPEG coefficients).
void expect_none_or_uniform(const QImage& thumb, QSize declared, QSize box, const char* name) {
  if (thumb.isNull()) return;
  EXPECT_EQ(thumb.size(), fit_into_box(declared, box)) << name;
  ASSERT_TRUE(thumb.format() == QImage::Format_RGBA8888 || thumb.format() == QImage::Format_RGB888) << name;
  const QColor first = thumb.pixelColor(0, 0);
  for (int y = 0; y < thumb.height(); y += 7)
    for (int x = 0; x < thumb.width(); x += 7)
      ASSERT_EQ(thumb.pixelColor(x, y), first) << name << " at " << x << "," << y;
}

// Files of a few hundred bytes to a few hundred kilobytes just within the pixel limit: each
// either gives its (black) thumbnail or none, and nothing crashes or runs without end. The
// time limit is shortened so that the slowest rows stop early in a debugging build.
TEST_F(DecodeBudget, PicturesJustWithinThePixelLimitGiveTheirThumbnailOrNone) {
  using test::png_chunk_bytes;
  using test::png_of_zeros;
  set_decode_time_limit(std::chrono::milliseconds(500));
  const std::string two_colours = png_chunk_bytes("PLTE", std::string("\0\0\0\xFF\xFF\xFF", 6)) +
                                  png_chunk_bytes("tRNS", std::string(1, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
    QSize declared;
    bool as_docx_thumbnail = false;
  };
  const Case cases[] = {
      {"scans-400.jpg", test::progressive_scan_bomb(13376, 400), {13376, 13376}},
      {"scans-100.jpg", test::progressive_scan_bomb(13376, 100), {13376, 13376}},
      {"screen.gif", test::gif_screen_bomb(13376, 13376, true), {13376, 13376}},
      {"rgba.png", png_of_zeros(13376, 13376, 6, 8), {13376, 13376}},
      {"grey-alpha.png", png_of_zeros(13376, 13376, 4, 8), {13376, 13376}},
      {"palette-1bit.png", png_of_zeros(13376, 13376, 3, 1, two_colours), {13376, 13376}},
      {"grey16.png", png_of_zeros(13376, 13376, 0, 16), {13376, 13376}},
      {"rgba16.png", png_of_zeros(9700, 9700, 6, 16), {9700, 9700}},
      {"rle8.bmp", test::rle8_bmp(13376, 13376), {13376, 13376}},
      {"icon-named.png", test::ico_wrapping_png(png_of_zeros(13376, 13376, 6, 8)), {13376, 13376}},
      {"scans.docx", test::progressive_scan_bomb(13376, 100), {13376, 13376}, true},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    if (c.as_docx_thumbnail) test::write_zip(path, {{"docProps/thumbnail.jpeg", c.bytes}});
    else write_bytes(path, c.bytes);
    expect_none_or_uniform(get_universal_thumbnail(path, {100, 100}), c.declared, {100, 100}, c.name);
  }
  EXPECT_TRUE(terminal.lines().isEmpty());
}

// A picture refused for its declared size, its cost or its time is no thumbnail: the system
// thumbnail service, which would decode it with no budget of ours, is not asked. A file that is
// no picture of ours still goes to the service.
TEST_F(DecodeBudget, RefusedPicturesNeverReachTheSystemService) {
  sandbox.add_recording_thumbnailer("image/png;image/gif;image/jpeg;image/bmp", "-i %i -o %o");
  set_decode_time_limit(std::chrono::milliseconds(300));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"over-limit.png", test::png_of_zeros(16000, 16000, 0, 8)},
      {"screen-over-limit.gif", test::gif_screen_bomb(30000, 30000, true)},
      {"coefficients.jpg", test::jpeg_bomb(12000, 12000, test::JpegCoding::ArithmeticProgressive)},
      {"endless-scans.jpg", test::progressive_scan_bomb(13376, 400)},
      {"icon-over-limit.png", test::ico_wrapping_png(test::png_of_zeros(16000, 16000, 0, 8))},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    write_bytes(path, c.bytes);
    EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull()) << c.name;
    EXPECT_FALSE(thumbnailer_ran()) << c.name;
  }
  const std::string text = sandbox.file("text.png");
  write_bytes(text, "not a picture at all");
  get_universal_thumbnail(text, {100, 100});
  EXPECT_TRUE(thumbnailer_ran());
}

// Every thumbnailer process runs with a memory limit and a processor-time limit.
TEST_F(DecodeBudget, SystemThumbnailerRunsWithinMemoryAndProcessorLimits) {
  sandbox.add_recording_thumbnailer("text/plain", "-i %i -o %o");
  const std::string path = sandbox.file("notes.txt");
  write_bytes(path, "plain text");
  EXPECT_EQ(get_universal_thumbnail(path, {100, 100}).size(), QSize(40, 30));
  EXPECT_EQ(sandbox.recorded_limits(), "1048576\n20\n");
}

// A scan count no photograph has is refused at once, however small the picture; a few scans
// make a picture.
TEST_F(DecodeBudget, ProgressiveJpegScansAreLimited) {
  struct Case {
    int scans;
    bool picture;
  };
  for (const Case c : {Case{8, true}, Case{MAX_JPEG_SCANS, true}, Case{MAX_JPEG_SCANS + 1, false}, Case{2000, false}}) {
    const std::string path = sandbox.file("scans-" + std::to_string(c.scans) + ".jpg");
    write_bytes(path, test::progressive_scan_bomb(64, c.scans));
    const QImage thumb = get_universal_thumbnail(path, {100, 100});
    EXPECT_EQ(!thumb.isNull(), c.picture) << c.scans;
    if (c.picture) EXPECT_EQ(thumb.size(), QSize(64, 64)) << c.scans;
  }
}

// Work beyond the time limit stops as a failure, here a decode of hundreds of scans.
TEST_F(DecodeBudget, DecodeStopsAtItsTimeLimit) {
  set_decode_time_limit(std::chrono::milliseconds(200));
  const std::string path = sandbox.file("slow.jpg");
  write_bytes(path, test::progressive_scan_bomb(13376, MAX_JPEG_SCANS));
  EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull());
  const std::string photo = sandbox.file("photo.jpg");
  test::write_image(photo, solid_image(800, 600, QImage::Format_RGB32), "jpeg");
  set_decode_time_limit(DECODE_TIME_LIMIT);
  EXPECT_EQ(get_universal_thumbnail(photo, {100, 100}).size(), QSize(100, 75));
}

// An ICO is measured by the PNG it holds, whatever the file is called and whatever its
// directory says; a small one is still a picture.
TEST_F(DecodeBudget, IconIsMeasuredByThePictureItHolds) {
  const std::string inner = test::png_of_zeros(13376, 13376, 6, 8);
  const std::string icon = test::ico_wrapping_png(inner);
  const ImageHeader header = read_image_header(icon);
  EXPECT_EQ(header.format, ImageFormat::Ico);
  EXPECT_EQ(header.width, 13376u);
  EXPECT_EQ(header.height, 13376u);
  EXPECT_GE(header.decoder_bytes, 13376ull * 13376 * 4 + inner.size());

  const std::string small = sandbox.file("small-icon.png");
  write_bytes(small, test::ico_wrapping_png(test::encode_image(solid_image(40, 30, QImage::Format_ARGB32, Qt::red), "png")));
  const QImage thumb = get_universal_thumbnail(small, {100, 100});
  EXPECT_EQ(thumb.size(), QSize(40, 30));
  EXPECT_EQ(thumb.pixelColor(20, 15), QColor(Qt::red));
}

// The budget is the sum of every reservation: one beyond the whole is refused at once, one
// beyond what is free waits until another is given back, and growing never waits.
TEST(MemoryBudget, ReservationsShareOneTotal) {
  MemoryBudget budget(100);
  MemoryBudget::Reservation too_much;
  EXPECT_FALSE(budget.reserve(101, &too_much));
  EXPECT_EQ(budget.in_use(), 0u);

  auto first = std::make_unique<MemoryBudget::Reservation>();
  ASSERT_TRUE(budget.reserve(60, first.get()));
  EXPECT_FALSE(first->try_grow(41));
  EXPECT_TRUE(first->try_grow(10));
  EXPECT_EQ(budget.in_use(), 70u);

  std::atomic<bool> second_holds{false};
  std::thread second([&] {
    MemoryBudget::Reservation reservation;
    EXPECT_TRUE(budget.reserve(60, &reservation));
    second_holds = true;
    EXPECT_LE(budget.in_use(), 100u);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(second_holds);  // 70 + 60 do not fit
  first.reset();
  second.join();
  EXPECT_TRUE(second_holds);
  EXPECT_EQ(budget.in_use(), 0u);
}

// Workers decoding the same large picture at once take turns instead of each spending a full
// budget; all of them end with a correct thumbnail or none, and the budget is whole again.
TEST_F(DecodeBudget, ConcurrentDecodesShareTheBudget) {
  set_decode_time_limit(std::chrono::milliseconds(500));
  const std::string path = sandbox.file("screen.gif");
  write_bytes(path, test::gif_screen_bomb(13376, 13376, true));
  const std::string photo = sandbox.file("photo.png");
  test::write_image(photo, solid_image(640, 480, QImage::Format_RGB32, Qt::green), "png");
  std::vector<QImage> results(4);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < results.size(); ++i)
    workers.emplace_back([&, i] { results[i] = get_universal_thumbnail(i == 3 ? photo : path, {100, 100}); });
  for (auto& worker : workers) worker.join();
  for (size_t i = 0; i < results.size(); ++i) {
    if (i == 3) {
      EXPECT_EQ(results[i].size(), QSize(100, 75)) << i;
      EXPECT_EQ(results[i].pixelColor(50, 37), QColor(Qt::green)) << i;
    } else {
      expect_none_or_uniform(results[i], {13376, 13376}, {100, 100}, "screen.gif");
    }
  }
}

}  // namespace
}  // namespace tandrel
