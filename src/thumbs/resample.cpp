#include "thumbs/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tandrel {
namespace {

constexpr int PRECISION_BITS = 32 - 8 - 2;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= M_PI;
  return std::sin(x) / x;
}

double kernel_support(ResampleFilter filter) { return filter == ResampleFilter::Lanczos ? 3.0 : 2.0; }

// Per output position: the first contributing input index, their count and fixed-point weights.
struct Coefficients {
  int ksize = 0;
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int32_t> weights;  // out_size * ksize
};

Coefficients precompute(int in_size, int out_size, ResampleFilter filter) {
  const double scale = double(in_size) / out_size;
  const double filter_scale = std::max(scale, 1.0);
  const double support = kernel_support(filter) * filter_scale;
  Coefficients c;
  c.ksize = int(std::ceil(support)) * 2 + 1;
  c.first.resize(out_size);
  c.count.resize(out_size);
  c.weights.assign(size_t(out_size) * c.ksize, 0);
  std::vector<double> k(c.ksize);
  for (int xx = 0; xx < out_size; ++xx) {
    const double center = (xx + 0.5) * scale;
    const double ss = 1.0 / filter_scale;
    const int xmin = std::max(int(center - support + 0.5), 0);
    const int xmax = std::min(int(center + support + 0.5), in_size) - xmin;
    double total = 0.0;
    for (int x = 0; x < xmax; ++x) {
      k[x] = resample_kernel(filter, (x + xmin - center + 0.5) * ss);
      total += k[x];
    }
    int32_t* out = &c.weights[size_t(xx) * c.ksize];
    for (int x = 0; x < xmax; ++x) {
      const double w = total != 0.0 ? k[x] / total : k[x];
      out[x] = int32_t(w < 0 ? -0.5 + w * (1 << PRECISION_BITS) : 0.5 + w * (1 << PRECISION_BITS));
    }
    c.first[xx] = xmin;
    c.count[xx] = std::max(xmax, 0);
  }
  return c;
}

inline uint8_t clip8(int32_t v) {
  if (v >= (1 << PRECISION_BITS << 8)) return 255;
  if (v <= 0) return 0;
  return uint8_t(v >> PRECISION_BITS);
}

// Rows [row0, row0 + rows) of `in` resampled horizontally into `out` (rows × out_width).
template <int C>
void horizontal(const QImage& in, int row0, int rows, const Coefficients& c, QImage& out) {
  const int out_width = out.width();
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = in.constScanLine(row0 + y);
    uint8_t* dst = out.scanLine(y);
    for (int xx = 0; xx < out_width; ++xx) {
      const int32_t* k = &c.weights[size_t(xx) * c.ksize];
      const uint8_t* s = src + size_t(c.first[xx]) * C;
      int32_t acc[C];
      for (int ch = 0; ch < C; ++ch) acc[ch] = 1 << (PRECISION_BITS - 1);
      for (int x = 0, n = c.count[xx]; x < n; ++x, s += C)
        for (int ch = 0; ch < C; ++ch) acc[ch] += s[ch] * k[x];
      for (int ch = 0; ch < C; ++ch) dst[xx * C + ch] = clip8(acc[ch]);
    }
  }
}

// `first` of `c` is relative to the first row of `in`.
template <int C>
void vertical(const QImage& in, const Coefficients& c, QImage& out) {
  const int row_bytes = out.width() * C;
  std::vector<int32_t> acc(row_bytes);
  for (int yy = 0; yy < out.height(); ++yy) {
    const int32_t* k = &c.weights[size_t(yy) * c.ksize];
    std::fill(acc.begin(), acc.end(), 1 << (PRECISION_BITS - 1));
    for (int y = 0, n = c.count[yy]; y < n; ++y) {
      const uint8_t* src = in.constScanLine(c.first[yy] + y);
      const int32_t w = k[y];
      for (int i = 0; i < row_bytes; ++i) acc[i] += src[i] * w;
    }
    uint8_t* dst = out.scanLine(yy);
    for (int i = 0; i < row_bytes; ++i) dst[i] = clip8(acc[i]);
  }
}

inline uint8_t mul_div_255(unsigned a, unsigned b) {
  const unsigned t = a * b + 128;
  return uint8_t(((t >> 8) + t) >> 8);
}

void premultiply(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255) continue;
      for (int ch = 0; ch < 3; ++ch) p[ch] = a == 0 ? 0 : mul_div_255(p[ch], a);
    }
  }
}

void unpremultiply(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255 || a == 0) continue;
      for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(std::min(255u, (255u * p[ch]) / a));
    }
  }
}

bool is_opaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* p = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 4)
      if (p[3] != 255) return false;
  }
  return true;
}

template <int C>
QImage resample_channels(const QImage& image, QSize size, ResampleFilter filter) {
  const QImage::Format format = image.format();
  const bool need_h = size.width() != image.width();
  const bool need_v = size.height() != image.height();
  const Coefficients ch = precompute(image.width(), size.width(), filter);
  Coefficients cv = precompute(image.height(), size.height(), filter);
  QImage source = image;
  if (need_h) {
    const int first_row = cv.first.front();
    const int last_row = cv.first.back() + cv.count.back();
    QImage temp(size.width(), need_v ? last_row - first_row : image.height(), format);
    if (temp.isNull()) return {};
    horizontal<C>(image, need_v ? first_row : 0, temp.height(), ch, temp);
    if (need_v)
      for (int& f : cv.first) f -= first_row;
    source = temp;
  }
  if (!need_v) return source;
  QImage out(size, format);
  if (out.isNull()) return {};
  vertical<C>(source, cv, out);
  return out;
}

}  // namespace

double resample_kernel(ResampleFilter filter, double x) {
  if (filter == ResampleFilter::Lanczos) return (-3.0 <= x && x < 3.0) ? sinc(x) * sinc(x / 3) : 0.0;
  constexpr double a = -0.5;
  x = std::abs(x);
  if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1;
  if (x < 2.0) return (((x - 5) * x + 8) * x - 4) * a;
  return 0.0;
}

QImage resample(const QImage& image, QSize size, ResampleFilter filter) {
  if (image.isNull() || size.isEmpty()) return {};
  if (size == image.size()) return image;
  if (image.format() == QImage::Format_Grayscale8) return resample_channels<1>(image, size, filter);
  if (image.format() == QImage::Format_RGB888) return resample_channels<3>(image, size, filter);
  if (image.format() != QImage::Format_RGBA8888) return {};
  // Premultiplying leaves opaque pixels as they are, so an opaque picture needs no copy.
  if (is_opaque(image)) {
    QImage out = resample_channels<4>(image, size, filter);
    if (!out.isNull()) unpremultiply(out);
    return out;
  }
  QImage premultiplied = image.copy();
  premultiply(premultiplied);
  QImage out = resample_channels<4>(premultiplied, size, filter);
  if (!out.isNull()) unpremultiply(out);
  return out;
}

}  // namespace tandrel
