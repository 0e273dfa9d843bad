// The thumbnail engine, path by path, with the system thumbnail service sandboxed.

#include "core/capabilities.h"
#include "thumbs/bomb_fixtures.h"
#include "thumbs/image_decode.h"
#include "thumbs/system_thumbnail.h"
#include "thumbs/thumb_fixtures.h"
#include "thumbs/thumb_modules.h"
#include "thumbs/thumbnail_engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

using test::solid_image;
using test::write_bytes;
using test::write_image;

// Each test gets its own sandbox and terminal capture. SetUp turns image support on, and turns PDF
// and video on only when their module library is found, so the tests of those paths skip in builds
// without them. TearDown checks that no temporary folder is left behind. It then sets all three
// capabilities back to true, because capabilities() is shared and several tests switch one off.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& caps = capabilities();
    caps.image_support = true;
    caps.pdf_render_available = !find_module_file("libtandrel_pdf.so").empty();
    caps.video_support = !find_module_file("libtandrel_video.so").empty();
  }
  void TearDown() override {
    EXPECT_TRUE(QDir(QString::fromStdString(sandbox.temp_folder()))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty())
        << "a temporary folder was left behind";
    auto& caps = capabilities();
    caps.image_support = caps.pdf_render_available = caps.video_support = true;
  }
  // A non-empty recorded argument list is taken as proof that the sandboxed system service was
  // started.
  bool thumbnailer_ran() const { return !sandbox.recorded_arguments().empty(); }
  // The recording thumbnailer's 40 x 30 red PNG.
  static bool is_service_image(const QImage& image) {
    // The size and the top-left pixel together tell the service's picture apart from anything the
    // engine decodes itself.
    return image.size() == QSize(40, 30) && image.pixelColor(0, 0) == QColor(Qt::red);
  }

  test::ThumbSandbox sandbox;
  test::TerminalCapture terminal;
};

// Worked sizes: 800 x 600 in a 120 box scales by 120/800 to 120 x 90, and 80 x 600 scales by
// 120/600 to 16 x 120. 1000 x 1 in a 100 box keeps its single row, and 50 x 50 is not enlarged.
// Opaque sources come back as RGB888, while alpha, grey and palette sources come back as RGBA8888.
// The cases also cover a name that is not UTF-8, a hidden file and upper-case extensions.
TEST_F(Engine, RasterSizesAndFormats) {
  struct Case {
    const char* name;
    QImage image;
    const char* format;
    int box;
    QSize expected_size;
    QImage::Format expected_format;
  };
  QImage palette = solid_image(64, 48, QImage::Format_Indexed8, Qt::green);
  const Case cases[] = {
      {"photo.jpg", solid_image(800, 600, QImage::Format_RGB32), "jpeg", 120, {120, 90}, QImage::Format_RGB888},
      {"PHOTO.JPG", solid_image(800, 600, QImage::Format_RGB32), "jpeg", 120, {120, 90}, QImage::Format_RGB888},
      {"small.png", solid_image(50, 50, QImage::Format_RGB32), "png", 120, {50, 50}, QImage::Format_RGB888},
      {"tall.png", solid_image(80, 600, QImage::Format_RGB32), "png", 120, {16, 120}, QImage::Format_RGB888},
      {"line.bmp", solid_image(1000, 1, QImage::Format_RGB32), "bmp", 100, {100, 1}, QImage::Format_RGB888},
      {"alpha.png", solid_image(30, 20, QImage::Format_ARGB32, QColor(0, 0, 255, 100)), "png", 100, {30, 20}, QImage::Format_RGBA8888},
      {"grey.png", solid_image(20, 10, QImage::Format_Grayscale8, Qt::gray), "png", 100, {20, 10}, QImage::Format_RGBA8888},
      {"paletted.png", palette, "png", 100, {64, 48}, QImage::Format_RGBA8888},
      {"caf\xe9 \xff.png", solid_image(12, 10, QImage::Format_RGB32), "png", 100, {12, 10}, QImage::Format_RGB888},
      {"still.webp", solid_image(90, 60, QImage::Format_RGB32), "webp", 30, {30, 20}, QImage::Format_RGB888},
      {"scan.tiff", solid_image(90, 60, QImage::Format_RGB32), "tiff", 30, {30, 20}, QImage::Format_RGB888},
      {"scan.TIF", solid_image(60, 90, QImage::Format_ARGB32), "tiff", 30, {20, 30}, QImage::Format_RGBA8888},
      {".hidden.PNG", solid_image(10, 10, QImage::Format_RGB32), "png", 100, {10, 10}, QImage::Format_RGB888},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    write_image(path, c.image, c.format);
    const QImage thumb = get_universal_thumbnail(path, {c.box, c.box});
    EXPECT_EQ(thumb.size(), c.expected_size) << c.name;
    EXPECT_EQ(thumb.format(), c.expected_format) << c.name;
  }
  // The argument log is not cleared between cases, so this one check covers every row.
  EXPECT_FALSE(thumbnailer_ran());
}

// The colour key of an RGB PNG leaves it an RGB picture, key colour included.
TEST_F(Engine, ColourKeyedRgbPngStaysRgb) {
  const std::string path = sandbox.file("keyed.png");
  write_bytes(path, test::colour_keyed_png(20, 10, qRgb(0, 0, 200), qRgb(10, 200, 30)));
  // Qt reports an alpha channel for this colour-keyed file, so the test really exercises the case
  // where the engine must not follow Qt's view.
  ASSERT_TRUE(QImage(QString::fromStdString(path)).hasAlphaChannel());  // how Qt reads it
  const QImage thumb = get_universal_thumbnail(path, {100, 100});
  EXPECT_EQ(thumb.format(), QImage::Format_RGB888);
  // The key colour keeps its own RGB value instead of becoming transparent.
  EXPECT_EQ(thumb.pixelColor(0, 0), QColor(10, 200, 30));
  EXPECT_EQ(thumb.pixelColor(5, 5), QColor(0, 0, 200));
}

// 64 x 48 in a 32 box gives 32 x 24. A green centre shows that the first frame was used, not the
// red second one.
TEST_F(Engine, GifGivesItsFirstFrameAsRgba) {
  const std::string path = sandbox.file("anim.gif");
  write_bytes(path, test::gif_bytes(64, 48, {Qt::green, Qt::red}));
  const QImage thumb = get_universal_thumbnail(path, {32, 32});
  EXPECT_EQ(thumb.size(), QSize(32, 24));
  EXPECT_EQ(thumb.format(), QImage::Format_RGBA8888);
  EXPECT_EQ(thumb.pixelColor(16, 12), QColor(Qt::green));
}

// Both sources are opaque, yet a CMYK or grey JPEG is expected as RGBA8888 rather than RGB888.
TEST_F(Engine, GreyAndCmykJpegsComeBackAsRgba) {
  const std::string cmyk = sandbox.file("print.jpg");
  write_bytes(cmyk, test::cmyk_jpeg(160, 120));
  const std::string grey = sandbox.file("grey.jpg");
  write_image(grey, solid_image(160, 120, QImage::Format_Grayscale8, Qt::gray), "jpeg");
  for (const std::string& path : {cmyk, grey}) {
    const QImage thumb = get_universal_thumbnail(path, {40, 40});
    EXPECT_EQ(thumb.size(), QSize(40, 30)) << path;
    EXPECT_EQ(thumb.format(), QImage::Format_RGBA8888) << path;
  }
}

// Orientation value 6 makes Qt report a 90-degree turn. The 500 box causes no scaling, so 80 x 40
// means the stored layout was kept.
TEST_F(Engine, OrientationTagIsNotApplied) {
  const std::string path = sandbox.file("turned.jpg");
  write_bytes(path, test::with_orientation(test::encode_image(solid_image(80, 40, QImage::Format_RGB32), "jpeg"), 6));
  ASSERT_EQ(QImageReader(QString::fromStdString(path)).transformation(),
            QImageIOHandler::TransformationRotate90);
  EXPECT_EQ(get_universal_thumbnail(path, {500, 500}).size(), QSize(80, 40));
}

// 1600 x 1200 in a 100 box gives 100 x 75. A tolerance of 4 allows for JPEG loss around the colour
// (200, 30, 30).
TEST_F(Engine, JpegColoursSurviveTheReducedDecode) {
  const std::string path = sandbox.file("red.jpeg");
  write_image(path, solid_image(1600, 1200, QImage::Format_RGB32, QColor(200, 30, 30)), "jpeg");
  const QImage thumb = get_universal_thumbnail(path, {100, 100});
  ASSERT_EQ(thumb.size(), QSize(100, 75));
  const QColor centre = thumb.pixelColor(50, 37);
  EXPECT_NEAR(centre.red(), 200, 4);
  EXPECT_NEAR(centre.green(), 30, 4);
}

// The reduced decode is libjpeg's 1/s decode itself, also when a side is not a multiple of s
// (a decoder that picks a larger scale and smooths down to the size gives other pixels).
TEST_F(Engine, JpegIsDecodedAtExactlyOneOverS) {
  // In every row, s is the largest of 1, 2, 4 and 8 for which both sides divided by s stay at
  // least the box. For example, 801 x 601 in 200 takes 2 because 601/4 is about 150, and 1001 x
  // 751 in 90 takes 8 because 751/8 is about 94.
  struct Case {
    QSize image;
    int box;
    int s;
  };
  const Case cases[] = {
      {{800, 600}, 120, 4}, {{801, 601}, 200, 2}, {{817, 613}, 100, 4},
      {{1001, 751}, 90, 8}, {{130, 90}, 120, 1},
  };
  for (const auto& c : cases) {
    const std::string jpeg = test::patterned_jpeg(c.image.width(), c.image.height());
    // decode_image is called directly, so its output is the scaled decode itself and is not fitted
    // into the box.
    const QImage decoded = decode_image(QByteArray::fromStdString(jpeg), {c.box, c.box});
    const QImage expected = test::libjpeg_decode(jpeg, c.s);
    ASSERT_EQ(decoded.format(), QImage::Format_RGB888) << c.image.width();
    ASSERT_EQ(decoded.size(), expected.size()) << c.image.width();
    // Rows are compared as raw RGB888 bytes, three per pixel. Any difference at all counts, and
    // the total is reported once per case.
    int differing_rows = 0;
    for (int y = 0; y < expected.height(); ++y)
      differing_rows += std::memcmp(decoded.constScanLine(y), expected.constScanLine(y), size_t(expected.width()) * 3) != 0;
    EXPECT_EQ(differing_rows, 0) << c.image.width() << "x" << c.image.height();
  }
}

// Damaged, empty and bomb-like files: no image, no crash, no endless work, whatever the path.
// No thumbnailer is registered, so the system service has nothing to offer either.
TEST_F(Engine, HostileFilesGiveNoImage) {
  const std::string jpeg = test::encode_image(solid_image(64, 64, QImage::Format_RGB32, Qt::red), "jpeg");
  const std::string photo = test::patterned_jpeg(200, 150);
  const std::string png = test::encode_image(solid_image(64, 64, QImage::Format_RGB32), "png");
  // A decodable picture padded to 80 MB, which deflates to about 80 KB.
  const std::string padded_png = png + std::string(80u << 20, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> zip_entries;  // used when bytes is empty
  };
  const Case cases[] = {
      {"empty.jpg", "", {}},
      {"empty.png", "", {}},
      {"empty.gif", "", {}},
      {"empty.webp", "", {}},
      {"empty.tiff", "", {}},
      {"cut.jpg", photo.substr(0, photo.size() / 2), {}},
      {"garbage.jpg", "\xFF\xD8\xFF\xE0" + std::string(300, '\xAB'), {}},
      {"bomb.jpg", test::with_declared_size(jpeg, 60000, 60000), {}},
      {"bomb-small-box.jpeg", test::with_declared_size(jpeg, 8000, 8000), {}},
      {"cut.png", png.substr(0, png.size() - 30), {}},
      {"garbage.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'g'), {}},
      {"bomb.png", test::png_declaring(100000, 100000, std::string(64, '\0')), {}},
      {"bomb-under-limit.png", test::png_declaring(16000, 16000, std::string(64, '\0')), {}},
      {"bomb.gif", std::string("GIF89a\xFF\xFF\xFF\xFF\0\0\0,\0\0\0\0\xFF\xFF\xFF\xFF\0\x02\x02\x44\x01\0;", 29), {}},
      {"bomb.bmp", std::string("BM6\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xA0\x86\x01\0\xA0\x86\x01\0\x01\0\x18\0", 30) + std::string(24, '\0'), {}},
      {"empty.docx", "", {}},
      {"garbage.docx", "PK\x03\x04" + std::string(100, '\0'), {}},
      {"bomb.docx", "", {{"docProps/thumbnail.png", padded_png}}},
      {"cut-thumbnail.pptx", "", {{"docProps/thumbnail.png", png.substr(0, 40)}}},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    if (!c.zip_entries.empty()) test::write_zip(path, c.zip_entries);
    else write_bytes(path, c.bytes);
    // Both box sizes are tried, because the box changes the JPEG scale the decoder picks, so full
    // and reduced decodes both meet each file.
    EXPECT_TRUE(get_universal_thumbnail(path, {500, 500}).isNull()) << c.name;
    EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull()) << c.name;
  }
  // None of these failures may print a diagnostic line.
  EXPECT_TRUE(terminal.lines().isEmpty());
}

// Files of a few hundred bytes that declare enormous images are refused from their headers (the
// pixel limit, the side limit, rows that are not there) or by the memory budget of the decode,
// before a picture is allocated. No thumbnailer is registered: the system service has nothing
// to offer, so the raster and Office paths alone decide.
TEST_F(Engine, DecompressionBombsGiveNoImage) {
  using test::JpegCoding;
  using test::jpeg_bomb;
  // Deflated zeros that stop long before the declared rows do.
  const std::string cut_strip = test::deflated_zeros(1 << 20).substr(0, 200);
  struct Case {
    const char* name;
    std::string bytes;
    bool as_docx_thumbnail = false;
  };
  const Case cases[] = {
      {"arithmetic-progressive.jpg", jpeg_bomb(65500, 65500, JpegCoding::ArithmeticProgressive)},
      {"arithmetic-progressive-30000.jpeg", jpeg_bomb(30000, 30000, JpegCoding::ArithmeticProgressive)},
      {"arithmetic.jpg", jpeg_bomb(65500, 65500, JpegCoding::Arithmetic)},
      {"progressive.jpg", jpeg_bomb(65500, 65500, JpegCoding::Progressive)},
      {"baseline.jpg", jpeg_bomb(65500, 65500, JpegCoding::Baseline)},
      // 144 megapixels pass the pixel limit; their coefficients (864 MB) do not fit the budget.
      {"coefficients.jpg", jpeg_bomb(12000, 12000, JpegCoding::ArithmeticProgressive)},
      {"screen.gif", test::gif_screen_bomb(14000, 14000)},
      {"grey.png", test::png_declaring(16000, 16000, std::string(64, '\0'), 0)},
      {"tall.tif", test::tiff_strip(1, 67108000, cut_strip, true)},
      {"wide.tiff", test::tiff_strip(67108000, 1, cut_strip, true)},
      {"cut.bmp", test::truncated_bmp(16000, 16700)},
      {"cut-within-limit.bmp", test::truncated_bmp(12000, 12000)},
      {"thumbnail.docx", jpeg_bomb(16000, 16000, JpegCoding::Baseline), true},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    // The last row puts the JPEG bomb inside a docx as its thumbnail entry, so the Office path
    // meets the same refusal.
    if (c.as_docx_thumbnail) test::write_zip(path, {{"docProps/thumbnail.jpeg", c.bytes}});
    else write_bytes(path, c.bytes);
    EXPECT_TRUE(get_universal_thumbnail(path, {500, 500}).isNull()) << c.name;
    EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull()) << c.name;
  }
  EXPECT_TRUE(terminal.lines().isEmpty());
}

TEST_F(Engine, JpegMissingOnlyItsEndMarkerIsStillAPicture) {
  const std::string photo = test::patterned_jpeg(200, 150);
  // The fixture must end in the end-of-image marker, so that dropping two bytes removes exactly
  // that marker and nothing of the scan.
  ASSERT_EQ(photo.substr(photo.size() - 2), "\xFF\xD9");
  for (int box : {500, 100}) {
    const std::string path = sandbox.file("no-end-" + std::to_string(box) + ".jpg");
    write_bytes(path, photo.substr(0, photo.size() - 2));
    EXPECT_FALSE(get_universal_thumbnail(path, {box, box}).isNull()) << box;
  }
}

// The service is registered with "-i %i -o %o -s %s", so recorded argument 1 is the path that
// follows -i. Each file either has a picture extension but holds text, or has no extension, or
// claims a format the engine cannot decode.
TEST_F(Engine, UnreadableOrMislabelledFilesGoToTheSystemService) {
  sandbox.add_recording_thumbnailer("image/png;text/plain;image/vnd.adobe.photoshop;application/octet-stream;"
                                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;"
                                    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                    "-i %i -o %o -s %s");
  const std::pair<const char*, std::string> cases[] = {
      {"notes.png", "just some text, not a picture"},
      {"notes", "no extension at all"},
      {"layers.psd", "8BPS not really"},
      {"sheet.xlsx", "not a zip archive"},
  };
  for (const auto& [name, bytes] : cases) {
    const std::string path = sandbox.file(name);
    write_bytes(path, bytes);
    // Removing the log first makes recorded_arguments describe only the call that follows.
    std::filesystem::remove(sandbox.arguments_log());
    EXPECT_TRUE(is_service_image(get_universal_thumbnail(path, {100, 100}))) << name;
    EXPECT_EQ(sandbox.recorded_arguments().at(1), path) << name;
  }
}

// The flag is restored in TearDown. With it off, neither the raster path nor the service may
// produce anything.
TEST_F(Engine, NoImageSupportMeansNoImageAndNoService) {
  sandbox.add_recording_thumbnailer("image/png", "-i %i -o %o");
  const std::string path = sandbox.file("fine.png");
  write_image(path, solid_image(10, 10, QImage::Format_RGB32), "png");
  capabilities().image_support = false;
  EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull());
  EXPECT_FALSE(thumbnailer_ran());
}

// With "-s %s -i %i -o %o --uri=%u", the arguments are "-s", the size, "-i", the path, "-o", the
// output and "--uri=…", seven in all. The size is 128, the larger side of the 128 x 64 box.
TEST_F(Engine, HostileFileNamesReachTheThumbnailerAsOneArgument) {
  sandbox.add_recording_thumbnailer("image/png;application/pdf", "-s %s -i %i -o %o --uri=%u");
  // PDF rendering is off so that "a;b.pdf" also falls through to the service.
  capabilities().pdf_render_available = false;
  for (const char* name : {"$(touch x).png", "a;b.pdf", "`touch x` & y|z\".png", "-i.png", "caf\xe9.png"}) {
    const std::string path = sandbox.file(name);
    write_bytes(path, "text, so the raster path fails");
    std::filesystem::remove(sandbox.arguments_log());
    EXPECT_TRUE(is_service_image(get_universal_thumbnail(path, {128, 64}))) << name;
    const auto args = sandbox.recorded_arguments();
    ASSERT_EQ(args.size(), 7u) << name;
    EXPECT_EQ(args[1], "128");
    EXPECT_EQ(args[3], path);
    EXPECT_EQ(args[6].rfind("--uri=file://", 0), 0u);
  }
  // A file named x, in the sandbox or in the working folder, would mean that a shell had run the
  // command written in a name.
  EXPECT_FALSE(std::filesystem::exists(sandbox.file("x")));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

// Opening a FIFO for reading blocks until a writer appears. The service is registered for
// inode/fifo, yet it must not be started either.
TEST_F(Engine, NamedPipeGivesNoImageInsteadOfBlocking) {
  sandbox.add_recording_thumbnailer("image/jpeg;inode/fifo", "-i %i -o %o");
  const std::string path = sandbox.file("pipe.jpg");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull());
  EXPECT_FALSE(thumbnailer_ran());
}

TEST_F(Engine, HangingThumbnailerIsStopped) {
  sandbox.add_hanging_thumbnailer("text/plain");
  const auto saved = system_thumbnailer_time_limit();
  // The limit is shortened so the test ends quickly. EXPECT does not return early, so the restore
  // below always runs.
  set_system_thumbnailer_time_limit(std::chrono::milliseconds(200));
  const std::string path = sandbox.file("slow.txt");
  write_bytes(path, "hello");
  EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull());
  set_system_thumbnailer_time_limit(saved);
}

// The shared cache follows the freedesktop thumbnail layout: an entry under thumbnails/large is
// named after the MD5 of the file URI and carries Thumb::URI and Thumb::MTime text.
TEST_F(Engine, SharedCacheEntryIsUsedOnlyWhileItsMTimeMatches) {
  const std::string path = sandbox.file("drawing.psd");
  write_bytes(path, "not decodable here");
  const auto mtime = std::filesystem::last_write_time(path);
  // Thumb::MTime is compared in whole seconds since the epoch, so the file clock is converted to
  // the system clock first.
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                                .count();
  const std::string uri = "file://" + path;  // the sandbox path needs no escaping
  const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex();
  std::filesystem::create_directories(sandbox.cache_folder() + "/thumbnails/large");
  const std::string entry = sandbox.cache_folder() + "/thumbnails/large/" + md5.toStdString() + ".png";

  struct Case {
    long long mtime;
    bool used;
  };
  // The second case overwrites the same entry one second older. The .psd file cannot be decoded
  // and no service is registered, so a stale entry leaves no image at all.
  for (const Case c : {Case{seconds, true}, Case{seconds - 1, false}}) {
    QImage cached = solid_image(256, 192, QImage::Format_RGB32, Qt::yellow);
    cached.setText("Thumb::URI", QString::fromStdString(uri));
    cached.setText("Thumb::MTime", QString::number(c.mtime));
    write_image(entry, cached, "png");
    const QImage thumb = get_universal_thumbnail(path, {200, 200});
    EXPECT_EQ(!thumb.isNull(), c.used);
    if (c.used) {
      // The cached 256 x 192 picture is fitted to the 200 box, giving 200 x 150.
      EXPECT_EQ(thumb.size(), QSize(200, 150));
      EXPECT_EQ(thumb.pixelColor(100, 75), QColor(Qt::yellow));
    }
  }
}

// A 612 x 792 point page at half size is 306 x 396, which already fits the 500 box. In the 100
// box, 612 x 100/792 rounds to 77.
TEST_F(Engine, PdfFirstPageAtHalfSize) {
  if (!capabilities().pdf_render_available) GTEST_SKIP() << "PDF module not built";
  const std::string path = sandbox.file("letter.pdf");
  write_bytes(path, test::minimal_pdf(612, 792));
  const QImage large = get_universal_thumbnail(path, {500, 500});
  EXPECT_EQ(large.size(), QSize(306, 396));
  EXPECT_EQ(large.format(), QImage::Format_RGB888);
  EXPECT_EQ(get_universal_thumbnail(path, {100, 100}).size(), QSize(77, 100));
  EXPECT_TRUE(terminal.lines().isEmpty());
}

// A page of hundreds of metres (or a hostile MediaBox) renders smaller instead of asking for
// gigabytes; the thumbnail comes out as the half-size rendering would have given it.
TEST_F(Engine, GiantPdfPageStillFitsTheBox) {
  if (!capabilities().pdf_render_available) GTEST_SKIP() << "PDF module not built";
  struct Case {
    int width_pt, height_pt, box;
    QSize expected;
  };
  const Case cases[] = {
      {100000, 50000, 500, {500, 250}},
      {2000000, 2000000, 100, {100, 100}},
      {8192, 4096, 100, {100, 50}},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file("poster-" + std::to_string(c.width_pt) + ".pdf");
    write_bytes(path, test::minimal_pdf(c.width_pt, c.height_pt));
    EXPECT_EQ(get_universal_thumbnail(path, {c.box, c.box}).size(), c.expected) << c.width_pt;
  }
  EXPECT_TRUE(terminal.lines().isEmpty());
}

// A PDF that fails to open prints exactly one line with the PDF error prefix. The registered
// service is not asked.
TEST_F(Engine, EmptyPdfFileWritesOneLineAndGivesNoImage) {
  if (!capabilities().pdf_render_available) GTEST_SKIP() << "PDF module not built";
  sandbox.add_recording_thumbnailer("application/pdf", "-i %i -o %o");
  const std::string path = sandbox.file("empty.pdf");
  write_bytes(path, "");
  EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull());
  const QStringList lines = terminal.lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("PDF処理エラー: "))) << lines[0].toStdString();
  EXPECT_FALSE(thumbnailer_ran());
}

// A file with only an owner password renders like an unprotected letter page.
TEST_F(Engine, PdfWithOnlyAnOwnerPasswordIsRendered) {
  if (!capabilities().pdf_render_available) GTEST_SKIP() << "PDF module not built";
  const std::string path = sandbox.file("protected.pdf");
  write_bytes(path, test::owner_password_pdf());
  EXPECT_EQ(get_universal_thumbnail(path, {500, 500}).size(), QSize(306, 396));
  EXPECT_TRUE(terminal.lines().isEmpty());
}

// Six workers render the same file at once, and each must get the full half-size page.
TEST_F(Engine, PdfPagesRenderInParallel) {
  if (!capabilities().pdf_render_available) GTEST_SKIP() << "PDF module not built";
  const std::string path = sandbox.file("letter.pdf");
  write_bytes(path, test::minimal_pdf(612, 792));
  std::vector<QSize> sizes(6);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < sizes.size(); ++i)
    workers.emplace_back([&, i] { sizes[i] = get_universal_thumbnail(path, {500, 500}).size(); });
  for (auto& worker : workers) worker.join();
  for (const QSize& size : sizes) EXPECT_EQ(size, QSize(306, 396));
}

// Damaged, or locked with a password (its pages cannot be drawn, only laid out blank).
TEST_F(Engine, UnopenablePdfWritesOneLineAndSkipsTheService) {
  if (!capabilities().pdf_render_available) GTEST_SKIP() << "PDF module not built";
  sandbox.add_recording_thumbnailer("application/pdf", "-i %i -o %o");
  const std::pair<const char*, std::string> cases[] = {
      {"broken.pdf", "%PDF-1.4 garbage without objects"},
      {"locked.pdf", test::password_locked_pdf()},
  };
  // Each case must add exactly one line. A line longer than the prefix shows that a reason follows
  // it.
  qsizetype lines_before = 0;
  for (const auto& [name, bytes] : cases) {
    const std::string path = sandbox.file(name);
    write_bytes(path, bytes);
    EXPECT_TRUE(get_universal_thumbnail(path, {100, 100}).isNull()) << name;
    const QStringList lines = terminal.lines();
    ASSERT_EQ(lines.size(), lines_before + 1) << name;
    const QString& line = lines.back();
    EXPECT_TRUE(line.startsWith(QStringLiteral("PDF処理エラー: "))) << line.toStdString();
    EXPECT_GT(line.size(), QStringLiteral("PDF処理エラー: ").size());
    EXPECT_FALSE(thumbnailer_ran()) << name;
    lines_before = lines.size();
  }
}

// A PDF without pages goes to the service with no line printed. With the module switched off, even
// a good letter page goes to the service.
TEST_F(Engine, PdfWithoutPagesOrWithoutTheModuleGoesToTheService) {
  sandbox.add_recording_thumbnailer("application/pdf", "-i %i -o %o");
  const std::string empty = sandbox.file("empty.pdf");
  write_bytes(empty, test::pdf_without_pages());
  const std::string letter = sandbox.file("letter.pdf");
  write_bytes(letter, test::minimal_pdf(612, 792));

  if (capabilities().pdf_render_available) {
    EXPECT_TRUE(is_service_image(get_universal_thumbnail(empty, {100, 100})));
    EXPECT_TRUE(terminal.lines().isEmpty());
  }
  capabilities().pdf_render_available = false;
  EXPECT_TRUE(is_service_image(get_universal_thumbnail(letter, {100, 100})));
}

// A file that is not a video prints only the start line naming the file, then falls through to the
// service.
TEST_F(Engine, VideoWithoutAFrameWritesOnlyTheStartLine) {
  if (!capabilities().video_support) GTEST_SKIP() << "video module not built";
  sandbox.add_recording_thumbnailer("video/mp4", "-i %i -o %o");
  const std::string path = sandbox.file("clip.mp4");
  write_bytes(path, "not a video");
  EXPECT_TRUE(is_service_image(get_universal_thumbnail(path, {100, 100})));
  EXPECT_EQ(terminal.lines(), QStringList{QStringLiteral("動画解析開始: clip.mp4")});
}

// The first thumbnail entry in archive order decides. The png in report.docx gives 400 x 300
// fitted to 100 x 75, and the jpeg in deck.pptx gives 100 x 100. An undecodable first entry, as in
// metafile.docx, sends the file to the service instead of trying the png after it. The lower-case
// "docprops" name does not match.
TEST_F(Engine, OfficeThumbnailIsTheFirstMatchingEntry) {
  sandbox.add_recording_thumbnailer(
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document;"
      "application/vnd.openxmlformats-officedocument.presentationml.presentation;application/zip",
      "-i %i -o %o");
  const std::string png = test::encode_image(solid_image(400, 300, QImage::Format_RGB32, Qt::green), "png");
  const std::string jpeg = test::encode_image(solid_image(256, 256, QImage::Format_RGB32, Qt::green), "jpeg");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    QSize expected;  // empty: the system service answers
  };
  const Case cases[] = {
      {"deck.pptx", {{"[Content_Types].xml", "<x/>"}, {"docProps/thumbnail.jpeg", jpeg}}, {100, 100}},
      {"report.docx", {{"docProps/thumbnail.png", png}, {"docProps/thumbnail.jpeg", jpeg}}, {100, 75}},
      {"plain.docx", {{"word/document.xml", "<w/>"}}, {}},
      {"metafile.docx", {{"docProps/thumbnail.wmf", "not decodable"}, {"docProps/thumbnail.png", png}}, {}},
      {"case.docx", {{"docprops/thumbnail.png", png}}, {}},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    test::write_zip(path, c.entries);
    std::filesystem::remove(sandbox.arguments_log());
    const QImage thumb = get_universal_thumbnail(path, {100, 100});
    // An empty expected size marks the cases where the service answers.
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(is_service_image(thumb)) << c.name;
    } else {
      EXPECT_EQ(thumb.size(), c.expected) << c.name;
      EXPECT_EQ(thumb.format(), QImage::Format_RGB888) << c.name;
      // The log was cleared before this case, so this checks that the service was not started for
      // it.
      EXPECT_FALSE(thumbnailer_ran()) << c.name;
    }
  }
}

}  // namespace
}  // namespace tandrel
