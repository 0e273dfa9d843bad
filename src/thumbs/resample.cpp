/*
 * Resizes 8-bit grey, RGB and RGBA pictures in two separable passes with integer fixed-point
 * weights. precompute builds, for each output column or row, the window of source indices and
 * their normalised weights. horizontal applies the column weights to one source row, and
 * VerticalPass adds each such row into the open output-row sums, writing a row once its window has
 * passed. resample_channels reads the source rows once, top to bottom, premultiplying RGBA rows
 * before use and unpremultiplying the finished image; resample_rows picks the channel count from
 * the format, and resample wraps a whole QImage as a row source.
 */
#include "thumbs/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace tandrel {
namespace {

// A weight of 1.0 is 1 << 22, which leaves 8 bits for the pixel value and 2 bits of headroom in a
// signed 32-bit sum.
constexpr int PRECISION_BITS = 32 - 8 - 2;
// Half a unit of the last place: every sum starts here so that the final shift in clip8 rounds to
// nearest instead of truncating.
constexpr int32_t ROUNDING = 1 << (PRECISION_BITS - 1);

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= M_PI;
  return std::sin(x) / x;
}

double kernel_support(ResampleFilter filter) { return filter == ResampleFilter::Lanczos ? 3.0 : 2.0; }

// Per output position: the first contributing input index, their count and fixed-point weights.
struct Coefficients {
  // ksize is the stride between the weight rows of consecutive outputs; each output uses only its
  // first count[xx] weights.
  int ksize = 0;
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int32_t> weights;  // out_size * ksize
};

Coefficients precompute(int in_size, int out_size, ResampleFilter filter) {
  // scale is source pixels per output pixel; when shrinking, the kernel is stretched by it. For
  // 1000 to 250 with Lanczos: scale 4, support 12, ksize 25.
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
    // The centre of output pixel xx in source coordinates. With the numbers above, xx = 0 gives
    // centre 2, xmin 0 and xmax 14, so 14 taps. xmax is a tap count, not an end index.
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
      // Normalising to a sum of 1 keeps edge windows, which are cut off at 0 and in_size, as
      // bright as inner ones. The scaled value is then rounded half away from zero.
      const double w = total != 0.0 ? k[x] / total : k[x];
      out[x] = int32_t(w < 0 ? -0.5 + w * (1 << PRECISION_BITS) : 0.5 + w * (1 << PRECISION_BITS));
    }
    c.first[xx] = xmin;
    // Clamped so the count is never negative.
    c.count[xx] = std::max(xmax, 0);
  }
  return c;
}

// Returns a fixed-point sum to 0..255: 256 << 22 or more saturates to 255, zero or below (a kernel
// undershoot) becomes 0, and otherwise the fraction bits are shifted off.
inline uint8_t clip8(int32_t v) {
  if (v >= (1 << PRECISION_BITS << 8)) return 255;
  if (v <= 0) return 0;
  return uint8_t(v >> PRECISION_BITS);
}

// One row resampled horizontally.
template <int C>
void horizontal(const uint8_t* src, const Coefficients& c, int out_width, uint8_t* dst) {
  // Each output pixel sums count[xx] taps from first[xx], channel-interleaved, with every channel
  // starting at ROUNDING.
  for (int xx = 0; xx < out_width; ++xx) {
    const int32_t* k = &c.weights[size_t(xx) * c.ksize];
    const uint8_t* s = src + size_t(c.first[xx]) * C;
    int32_t acc[C];
    for (int ch = 0; ch < C; ++ch) acc[ch] = ROUNDING;
    for (int x = 0, n = c.count[xx]; x < n; ++x, s += C)
      for (int ch = 0; ch < C; ++ch) acc[ch] += s[ch] * k[x];
    for (int ch = 0; ch < C; ++ch) dst[xx * C + ch] = clip8(acc[ch]);
  }
}

// About a*b/255, rounded, without a division. For a = b = 255: t = 65153, t >> 8 = 254, and (254 +
// 65153) >> 8 = 255.
inline uint8_t mul_div_255(unsigned a, unsigned b) {
  const unsigned t = a * b + 128;
  return uint8_t(((t >> 8) + t) >> 8);
}

// Opaque pixels stay as they are, so premultiplying an opaque picture changes nothing.
void premultiply_row(uint8_t* p, int width) {
  for (int x = 0; x < width; ++x, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    for (int ch = 0; ch < 3; ++ch) p[ch] = a == 0 ? 0 : mul_div_255(p[ch], a);
  }
}

void unpremultiply(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 4) {
      const unsigned a = p[3];
      // Alpha 0 would divide by zero and alpha 255 needs no change. The other pixels are scaled
      // back by 255/a, capped at 255 because rounding can leave a colour above its alpha.
      if (a == 255 || a == 0) continue;
      for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(std::min(255u, (255u * p[ch]) / a));
    }
  }
}

// The vertical pass, fed one horizontally resampled row at a time: every output row whose
// window holds that row takes its share. Windows move down monotonically, so the rows being
// summed form a short run; each is written out as soon as its window has passed. The sums are
// integers, so the order of the terms does not change a pixel.
class VerticalPass {
 public:
  VerticalPass(const Coefficients& c, QImage& out, int row_bytes) : c_(c), out_(out), row_bytes_(row_bytes) {}

  // Opens a sum for each output row whose window starts at or before y. The windows start in
  // increasing order, so rows open in order.
  void add(int y, const uint8_t* src) {
    const int rows = int(c_.first.size());
    while (opened_ < rows && c_.first[size_t(opened_)] <= y) {
      sums_.emplace_back(size_t(row_bytes_), ROUNDING);
      ++opened_;
    }
    for (int yy = done_; yy < opened_; ++yy) {
      // tap is y's position in row yy's window; past the end of the window the row adds nothing.
      // Written rows are popped from the front, so the deque index is offset by done_.
      const int tap = y - c_.first[size_t(yy)];
      if (tap >= c_.count[size_t(yy)]) continue;
      const int32_t w = c_.weights[size_t(yy) * size_t(c_.ksize) + size_t(tap)];
      int32_t* acc = sums_[size_t(yy - done_)].data();
      for (int i = 0; i < row_bytes_; ++i) acc[i] += src[i] * w;
    }
    while (done_ < opened_ && c_.first[size_t(done_)] + c_.count[size_t(done_)] <= y + 1) write_next();
  }

  // Writes every row still unwritten and opens an empty sum for any row whose window was never
  // reached, so the image always gets every row.
  void finish() {
    const int rows = int(c_.first.size());
    while (done_ < rows) {
      if (done_ == opened_) {
        sums_.emplace_back(size_t(row_bytes_), ROUNDING);
        ++opened_;
      }
      write_next();
    }
  }

 private:
  void write_next() {
    uint8_t* dst = out_.scanLine(done_);
    const int32_t* acc = sums_.front().data();
    for (int i = 0; i < row_bytes_; ++i) dst[i] = clip8(acc[i]);
    sums_.pop_front();
    ++done_;
  }

  const Coefficients& c_;
  QImage& out_;
  const int row_bytes_;
  std::deque<std::vector<int32_t>> sums_;  // rows done_ .. opened_ - 1
  int opened_ = 0;
  int done_ = 0;
};

template <int C>
QImage resample_channels(RowSource& rows, QSize size, ResampleFilter filter,
                         const std::function<bool()>& keep_going) {
  const QSize in = rows.size();
  // An axis whose size is unchanged is skipped and needs no coefficients. When only the width
  // changes, source row y becomes output row y directly.
  const bool need_h = size.width() != in.width();
  const bool need_v = size.height() != in.height();
  const Coefficients ch = need_h ? precompute(in.width(), size.width(), filter) : Coefficients{};
  const Coefficients cv = need_v ? precompute(in.height(), size.height(), filter) : Coefficients{};
  QImage out(size, rows.format());
  if (out.isNull()) return {};
  const int row_bytes = size.width() * C;
  // The scratch rows are allocated only when used: a premultiplied copy for RGBA, so the source is
  // never written, and an intermediate row only when both passes run.
  std::vector<uint8_t> premultiplied(C == 4 ? size_t(in.width()) * 4 : 0);
  std::vector<uint8_t> resampled(need_h && need_v ? size_t(row_bytes) : 0);
  VerticalPass vertical(cv, out, row_bytes);
  // Rows outside every vertical window are never read: the loop runs from the first window's start
  // to the last window's end.
  const int y_begin = need_v ? cv.first.front() : 0;
  const int y_end = need_v ? cv.first.back() + cv.count.back() : in.height();
  for (int y = y_begin; y < y_end; ++y) {
    // keep_going is asked every 16 rows, counted from y_begin. A false answer, or a row the source
    // cannot give, yields a null image.
    if (keep_going && (y - y_begin) % 16 == 0 && !keep_going()) return {};
    const uint8_t* src = rows.row(y);
    if (!src) return {};
    if (C == 4) {
      std::memcpy(premultiplied.data(), src, premultiplied.size());
      premultiply_row(premultiplied.data(), in.width());
      src = premultiplied.data();
    }
    if (!need_v) {
      horizontal<C>(src, ch, size.width(), out.scanLine(y));
      continue;
    }
    if (need_h) {
      horizontal<C>(src, ch, size.width(), resampled.data());
      src = resampled.data();
    }
    vertical.add(y, src);
  }
  if (need_v) vertical.finish();
  if (C == 4) unpremultiply(out);
  return out;
}

class ImageRows final : public RowSource {
 public:
  explicit ImageRows(const QImage& image) : image_(image) {}
  QSize size() const override { return image_.size(); }
  QImage::Format format() const override { return image_.format(); }
  const std::uint8_t* row(int y) override { return image_.constScanLine(y); }

 private:
  const QImage& image_;
};

}  // namespace

// Lanczos-3 is sinc(x)·sinc(x/3) on [-3, 3). The other kernel is the cubic with a = -0.5: 1 at 0,
// 0 at |x| = 1, and 0 from |x| = 2 on.
double resample_kernel(ResampleFilter filter, double x) {
  if (filter == ResampleFilter::Lanczos) return (-3.0 <= x && x < 3.0) ? sinc(x) * sinc(x / 3) : 0.0;
  constexpr double a = -0.5;
  x = std::abs(x);
  if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1;
  if (x < 2.0) return (((x - 5) * x + 8) * x - 4) * a;
  return 0.0;
}

QImage resample_rows(RowSource& rows, QSize size, ResampleFilter filter, const std::function<bool()>& keep_going) {
  if (rows.size().isEmpty() || size.isEmpty()) return {};
  switch (rows.format()) {
    case QImage::Format_Grayscale8:
      return resample_channels<1>(rows, size, filter, keep_going);
    case QImage::Format_RGB888:
      return resample_channels<3>(rows, size, filter, keep_going);
    case QImage::Format_RGBA8888:
      return resample_channels<4>(rows, size, filter, keep_going);
    default:
      return {};
  }
}

QImage resample(const QImage& image, QSize size, ResampleFilter filter) {
  if (image.isNull() || size.isEmpty()) return {};
  // An unchanged size returns the input itself, and neither pass runs.
  if (size == image.size()) return image;
  ImageRows rows(image);
  return resample_rows(rows, size, filter);
}

// Negative sides are clamped to 0 before widening. For 4000x3000 to 500x375: 224000 + 56000 +
// 16000 + 80000 + 750000 + 65536 = 1191536 bytes.
std::uint64_t resample_working_bytes(QSize source, QSize size) {
  const std::uint64_t in_w = std::uint64_t(std::max(source.width(), 0));
  const std::uint64_t in_h = std::uint64_t(std::max(source.height(), 0));
  const std::uint64_t out_w = std::uint64_t(std::max(size.width(), 0));
  const std::uint64_t out_h = std::uint64_t(std::max(size.height(), 0));
  // Weights of both passes (about six taps a source pixel of either side at most), one
  // premultiplied source row, one resampled row, the open sums of the vertical pass, the result.
  return 32 * (in_w + in_h) + 64 * (out_w + out_h) + 4 * in_w + 160 * out_w + 4 * out_w * out_h + (64 << 10);
}

}  // namespace tandrel
