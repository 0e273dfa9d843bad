// Declared image sizes read from headers, and the limits every decode applies to them.

#include "thumbs/bomb_fixtures.h"
#include "thumbs/box_fit.h"
#include "thumbs/image_decode.h"
#include "thumbs/image_header.h"
#include "thumbs/thumb_fixtures.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tandrel {
namespace {

using test::JpegCoding;
using test::solid_image;

std::string encoded(int width, int height, const char* format) {
  return test::encode_image(solid_image(width, height, QImage::Format_RGB32), format);
}

// A little-endian BigTIFF whose first directory holds ImageWidth as LONG and ImageLength as LONG8.
std::string big_tiff(std::uint32_t width, std::uint64_t height) {
  std::string out("II+\0\x08\0\0\0", 8);
  const auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
  };
  put(16, 8);  // first directory
  put(2, 8);   // entries
  put(256, 2), put(4, 2), put(1, 8), put(width, 8);
  put(257, 2), put(16, 2), put(1, 8), put(height, 8);
  put(0, 8);
  return out;
}

TEST(ImageHeader, DeclaredSizesOfEveryFormat) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t width, height;
  };
  const Case cases[] = {
      {"jpeg", encoded(37, 21, "jpeg"), 37, 21},
      {"png", encoded(37, 21, "png"), 37, 21},
      {"bmp", encoded(37, 21, "bmp"), 37, 21},
      {"bmp top down", encoded(37, 21, "bmp").replace(22, 4, std::string("\xEB\xFF\xFF\xFF", 4)), 37, 21},
      {"tiff", encoded(37, 21, "tiff"), 37, 21},
      {"gif", test::gif_bytes(37, 21, {Qt::red}), 37, 21},
      {"jpeg, arithmetic progressive", test::jpeg_bomb(65500, 65500, JpegCoding::ArithmeticProgressive), 65500, 65500},
      {"jpeg, arithmetic", test::jpeg_bomb(65500, 300, JpegCoding::Arithmetic), 65500, 300},
      {"jpeg, progressive", test::jpeg_bomb(300, 65500, JpegCoding::Progressive), 300, 65500},
      {"gif screen", test::gif_screen_bomb(14000, 13000), 14000, 13000},
      {"png grey", test::png_declaring(16000, 16000, "", 0), 16000, 16000},
      {"tiff strip", test::tiff_strip(1, 67108000, "", true), 1, 67108000},
      {"big tiff", big_tiff(70000, 5000000000ull), 70000, 5000000000ull},
      {"bmp, all rows there", test::truncated_bmp(10, 3, 32 * 2 + 30), 10, 3},
  };
  for (const auto& c : cases) {
    const ImageHeader header = read_image_header(c.bytes);
    EXPECT_TRUE(header.recognised) << c.name;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
  }
  if (QImageReader::supportedImageFormats().contains("webp")) {
    const ImageHeader lossless = read_image_header(encoded(37, 21, "webp"));
    EXPECT_EQ(lossless.width, 37u);
    EXPECT_EQ(lossless.height, 21u);
  }
}

// A frame reaching beyond the logical screen widens it: the decoder allocates both.
TEST(ImageHeader, GifFrameBeyondTheScreenCounts) {
  std::string gif = test::gif_screen_bomb(10, 10);
  gif.replace(20, 8, std::string("\x05\0\x06\0\xD0\x07\x01\0", 8));  // 2000 x 1 frame at (5, 6)
  const ImageHeader header = read_image_header(gif);
  EXPECT_EQ(header.width, 2005u);
  EXPECT_EQ(header.height, 10u);
}

// Cut or damaged headers are recognised but declare nothing, so they are never decoded.
TEST(ImageHeader, CutOrDamagedHeadersDeclareNothing) {
  const std::string png = encoded(37, 21, "png");
  const std::string jpeg = encoded(37, 21, "jpeg");
  const std::string tiff = encoded(37, 21, "tiff");
  const std::pair<const char*, std::string> cases[] = {
      {"png cut in its header", png.substr(0, 20)},
      {"png without IHDR first", png.substr(0, 12) + "IDAT" + png.substr(16)},
      {"jpeg cut before its frame", jpeg.substr(0, 10)},
      {"jpeg scan before any frame", std::string("\xFF\xD8\xFF\xDA\0\x02", 6)},
      {"tiff directory past the end", tiff.substr(0, 4) + std::string("\xFF\xFF\0\0", 4) + tiff.substr(8)},
      {"tiff cut in its directory", tiff.substr(0, tiff.size() - 40)},
      {"bmp cut in its header", test::truncated_bmp(10, 10).substr(0, 20)},
      {"bmp missing rows", test::truncated_bmp(16000, 16700)},
      {"bmp missing its last row", test::truncated_bmp(10, 3, 32 + 29)},
      {"gif cut in its screen", test::gif_screen_bomb(14000, 14000).substr(0, 8)},
      {"webp with an unknown chunk", std::string("RIFF\0\0\0\0WEBPVP9 ", 16) + std::string(20, '\0')},
  };
  for (const auto& [name, bytes] : cases) {
    const ImageHeader header = read_image_header(bytes);
    EXPECT_TRUE(header.recognised) << name;
    EXPECT_EQ(header.width * header.height, 0u) << name;
  }
  for (const char* other : {"", "P6\n37 21\n255\n", "just text", "\xFF\xD8"})
    EXPECT_FALSE(read_image_header(other).recognised) << other;
}

// Every size a header declares comes with what the decoder allocates for it, also when the data
// ends early: a GIF cut inside an extension still has its screen allocated.
TEST(ImageHeader, ADeclaredSizeAlwaysHasItsCost) {
  std::string gif("GIF89a\x02\0\x03\0\x80\0\0\0\0\0\xFF\xFF\xFF\x21\xF9\x44\x01\0\0\0\0", 27);
  const ImageHeader cut = read_image_header(gif);
  EXPECT_EQ(cut.width, 2u);
  EXPECT_EQ(cut.height, 3u);
  EXPECT_EQ(cut.decoder_bytes, 2u * 3u * 4u);
  for (const char* format : {"png", "bmp", "tiff"}) {
    const ImageHeader header = read_image_header(encoded(37, 21, format));
    EXPECT_GE(header.decoder_bytes, 37u * 21u) << format;
  }
}

TEST(ImageLimits, PixelAndSideLimits) {
  struct Case {
    std::uint64_t width, height;
    bool allowed;
  };
  const Case cases[] = {
      {13377, 13377, true},                   // 178,944,129 pixels
      {13377, 13378, false},                  // 178,957,506 pixels
      {1270, 140911, true},                   // exactly 178,956,970 pixels
      {1270, 140912, false},
      {1, 1u << 20, true},                    // the longest side allowed
      {1, (1u << 20) + 1, false},
      {(1u << 20) + 1, 1, false},
      {170, 1u << 20, true},                  // 178,257,920 pixels
      {171, 1u << 20, false},                 // 179,306,496 pixels
      {178956970, 1, false},                  // within the pixel limit, beyond the side limit
      {0, 10, false},
      {10, 0, false},
      {4294967296ull, 4294967296ull, false},  // the product does not wrap round
  };
  for (const auto& c : cases)
    EXPECT_EQ(within_image_limits(c.width, c.height), c.allowed) << c.width << " x " << c.height;
}

// decode_image_into_box fits a greyscale picture before expanding it; the pixels are those of
// decoding to RGBA and fitting that.
TEST(ImageDecode, GreyFittedBeforeExpansionGivesTheSamePixels) {
  QImage grey(301, 207, QImage::Format_Grayscale8);
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) grey.scanLine(y)[x] = uchar((x * 7 + y * 13 + x * y) % 256);
  const QByteArray png = QByteArray::fromStdString(test::encode_image(grey, "png"));
  for (const int box : {500, 100, 37, 1}) {
    for (const ResampleFilter filter : {ResampleFilter::Lanczos, ResampleFilter::Bicubic}) {
      const QImage expected = fit_image_into_box(decode_image(png), {box, box}, filter);
      const QImage fitted = decode_image_into_box(png, {box, box}, filter);
      ASSERT_EQ(fitted.format(), QImage::Format_RGBA8888);
      EXPECT_EQ(fitted, expected) << box;
    }
  }
}

}  // namespace
}  // namespace tandrel
