// The resampler and the box-fit rule.

#include "thumbs/box_fit.h"
#include "thumbs/image_decode.h"
#include "thumbs/resample.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandrel {
namespace {

// Builds a one-row image, or a one-column image when vertical is set, with equal red, green and
// blue in each pixel, so the tests can compare red values alone.
QImage grey_row(const std::vector<int>& values, bool vertical = false) {
  const int n = int(values.size());
  QImage image(vertical ? 1 : n, vertical ? n : 1, QImage::Format_RGB888);
  for (int i = 0; i < n; ++i) image.setPixel(vertical ? 0 : i, vertical ? i : 0, qRgb(values[i], values[i], values[i]));
  return image;
}

// Reads the red channel in row-major order, so a row and a column of the same values give the same
// vector.
std::vector<int> reds(const QImage& image) {
  std::vector<int> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out.push_back(qRed(image.pixel(x, y)));
  return out;
}

TEST(ResampleKernel, KnownValues) {
  struct Case {
    ResampleFilter filter;
    double x, expected;
  };
  const Case cases[] = {
      {ResampleFilter::Lanczos, 0.0, 1.0},          {ResampleFilter::Lanczos, 1.0, 0.0},
      {ResampleFilter::Lanczos, 2.0, 0.0},          {ResampleFilter::Lanczos, 3.0, 0.0},
      {ResampleFilter::Lanczos, 0.5, 0.6079271019}, {ResampleFilter::Lanczos, -1.5, -0.1350949115},
      {ResampleFilter::Bicubic, 0.0, 1.0},          {ResampleFilter::Bicubic, 1.0, 0.0},
      {ResampleFilter::Bicubic, 0.5, 0.5625},       {ResampleFilter::Bicubic, -1.5, -0.0625},
      {ResampleFilter::Bicubic, 2.0, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(resample_kernel(c.filter, c.x), c.expected, 1e-9) << "x=" << c.x;
}

// Values worked out by hand from the kernels, the widened support and 22-bit fixed point.
TEST(Resample, KnownPixelValues) {
  // Two pixels shrink to one with equal weights: (0 + 255) / 2 = 127.5, which rounds to 128.
  EXPECT_EQ(reds(resample(grey_row({0, 255}), {1, 1}, ResampleFilter::Lanczos)), std::vector<int>{128});
  // The input is mirror-symmetric, so the two outputs mirror each other: 21 + 234 = 255.
  EXPECT_EQ(reds(resample(grey_row({0, 0, 255, 255}), {2, 1}, ResampleFilter::Bicubic)),
            (std::vector<int>{21, 234}));
  // The same values as a column must give the same result, so the vertical pass is checked against
  // the horizontal one.
  EXPECT_EQ(reds(resample(grey_row({0, 0, 255, 255}, true), {1, 2}, ResampleFilter::Bicubic)),
            (std::vector<int>{21, 234}));
}

// The weights of each output pixel are normalised, so a flat colour must come through exactly at
// every size: when shrinking, when enlarging (60 x 40), and when only one axis changes (37 x 2, 36
// x 23).
TEST(Resample, FlatImageStaysFlatAtEverySize) {
  // The unfilled image is only a template; the copy is filled and is the one resampled.
  const QImage flat = QImage(37, 23, QImage::Format_RGB888);
  QImage filled = flat;
  filled.fill(QColor(200, 100, 7));
  const QSize sizes[] = {{1, 1}, {5, 3}, {36, 23}, {37, 2}, {18, 11}, {60, 40}};
  for (ResampleFilter filter : {ResampleFilter::Lanczos, ResampleFilter::Bicubic})
    for (QSize size : sizes) {
      const QImage out = resample(filled, size, filter);
      ASSERT_EQ(out.size(), size);
      ASSERT_EQ(out.format(), QImage::Format_RGB888);
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
          ASSERT_EQ(out.pixel(x, y), qRgb(200, 100, 7)) << size.width() << "x" << size.height();
    }
}

// The fully transparent green pixel must not add colour. The colour comes from the opaque red
// alone, while the alpha averages 255 and 0 to 127.5, which is stored as 128.
TEST(Resample, TransparentPixelsDoNotBleedTheirColour) {
  QImage image(2, 1, QImage::Format_RGBA8888);
  image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
  image.setPixelColor(1, 0, QColor(0, 255, 0, 0));
  const QImage out = resample(image, {1, 1}, ResampleFilter::Lanczos);
  ASSERT_EQ(out.format(), QImage::Format_RGBA8888);
  EXPECT_EQ(out.pixelColor(0, 0), QColor(255, 0, 0, 128));
}

// The scale is min(box width / width, box height / height), capped at 1, and sides are rounded to
// nearest with a minimum of one. For example, 306 x 396 into 100 gives 306·100/396 ≈ 77.3 → 77;
// 1000 x 999 gives 99.9 → 100; 300 x 100 into 100 x 50 takes 1/3 and gives 33.
TEST(BoxFit, SizesFollowTheRoundingRule) {
  struct Case {
    QSize image, box, expected;
  };
  const Case cases[] = {
      {{200, 150}, {120, 120}, {120, 90}},   // an 800 x 600 JPEG after its 1/4 decode
      {{50, 50}, {120, 120}, {50, 50}},      // never enlarged
      {{80, 600}, {120, 120}, {16, 120}},
      {{1000, 1}, {100, 100}, {100, 1}},     // never below one pixel
      {{1, 1000}, {100, 100}, {1, 100}},
      {{306, 396}, {500, 500}, {306, 396}},  // US Letter at half size
      {{306, 396}, {100, 100}, {77, 100}},
      {{120, 120}, {120, 120}, {120, 120}},
      {{121, 120}, {120, 120}, {120, 119}},
      {{1000, 999}, {100, 100}, {100, 100}},
      {{300, 100}, {100, 50}, {100, 33}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_into_box(c.image, c.box), c.expected) << c.image.width() << "x" << c.image.height();
}

// The reduction is the largest of 8, 4, 2 and 1 that is not above min(width div box width, height
// div box height), with sides rounded up. For example, 801 x 601 into 200 gives min(4, 3) = 3, so
// 1/2, and 400.5 → 401.
TEST(BoxFit, JpegDecodeScaleTable) {
  struct Case {
    QSize image, box, expected;
  };
  const Case cases[] = {
      {{800, 600}, {120, 120}, {200, 150}},     // 1/4
      {{4000, 3000}, {500, 500}, {1000, 750}},  // min(8, 6) -> 1/4
      {{4000, 3000}, {100, 100}, {500, 375}},   // 1/8
      {{801, 601}, {200, 200}, {401, 301}},     // min(4, 3) -> 1/2, sides rounded up
      {{300, 250}, {120, 120}, {150, 125}},     // 1/2
      {{300, 200}, {120, 120}, {300, 200}},     // 200 div 120 = 1
      {{100, 100}, {120, 120}, {100, 100}},     // smaller than the box
      {{50, 5000}, {100, 100}, {50, 5000}},     // 50 div 100 = 0
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_reduced_size(c.image, c.box), c.expected);
}

// A grey image is converted to each input format first. The palette_decoder flag alone turns an
// RGB32 image into RGBA.
TEST(ImageFormat, PaletteGreyAndAlphaBecomeRgbaOthersRgb) {
  struct Case {
    QImage::Format in;
    bool palette_decoder;
    QImage::Format expected;
  };
  const Case cases[] = {
      {QImage::Format_RGB32, false, QImage::Format_RGB888},
      {QImage::Format_RGB888, false, QImage::Format_RGB888},
      {QImage::Format_ARGB32, false, QImage::Format_RGBA8888},
      {QImage::Format_ARGB32_Premultiplied, false, QImage::Format_RGBA8888},
      {QImage::Format_Grayscale8, false, QImage::Format_RGBA8888},
      {QImage::Format_Indexed8, false, QImage::Format_RGBA8888},
      {QImage::Format_Mono, false, QImage::Format_RGBA8888},
      {QImage::Format_RGB32, true, QImage::Format_RGBA8888},
  };
  for (const auto& c : cases) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    EXPECT_EQ(to_rgb_or_rgba(image.convertToFormat(c.in), c.palette_decoder).format(), c.expected)
        << int(c.in);
  }
}

}  // namespace
}  // namespace tandrel
