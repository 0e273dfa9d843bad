#include "thumbs/box_fit.h"

#include <algorithm>
#include <cmath>

namespace tandrel {
namespace {

// Floor or ceiling of `value`, whichever has the smaller `distance` (floor on a tie), at least 1.
template <class Distance>
int round_aspect(double value, Distance distance) {
  const int lower = int(std::floor(value));
  const int upper = int(std::ceil(value));
  const int chosen = distance(upper) < distance(lower) ? upper : lower;
  return std::max(chosen, 1);
}

}  // namespace

QSize fit_into_box(QSize image, QSize box) {
  const int w = image.width(), h = image.height();
  const int bw = box.width(), bh = box.height();
  if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return image;
  if (w <= bw && h <= bh) return image;
  const double aspect = double(w) / h;
  if (double(bw) / bh >= aspect) {
    const int width = round_aspect(bh * aspect, [&](int n) { return std::abs(aspect - double(n) / bh); });
    return {width, bh};
  }
  // A height of 0 counts as a perfect match; the minimum of 1 then applies.
  const int height = round_aspect(bw / aspect, [&](int n) {
    return n == 0 ? 0.0 : std::abs(aspect - double(bw) / n);
  });
  return {bw, height};
}

QImage fit_image_into_box(const QImage& image, QSize box, ResampleFilter filter) {
  const QSize target = fit_into_box(image.size(), box);
  if (target == image.size()) return image;
  return resample(image, target, filter);
}

QImage fit_rows_into_box(RowSource& rows, QSize box, ResampleFilter filter, const std::function<bool()>& keep_going) {
  return resample_rows(rows, fit_into_box(rows.size(), box), filter, keep_going);
}

}  // namespace tandrel
