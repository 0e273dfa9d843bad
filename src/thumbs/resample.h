#pragma once
// Separable resampling with an antialiasing kernel: the filter's support is widened by the
// reduction factor when shrinking, so every source pixel contributes; horizontal pass first,
// weights in 22-bit fixed point, 8-bit results. Pure function, any thread.

#include <QImage>
#include <QSize>

namespace tandrel {

enum class ResampleFilter { Lanczos, Bicubic };

// Kernel values, exposed for tests: Lanczos-3 and Keys' cubic with a = -0.5.
double resample_kernel(ResampleFilter filter, double x);

// `image` must be Format_Grayscale8, Format_RGB888 or Format_RGBA8888 (straight alpha); the
// result has the same format and exactly `size`. RGBA is resampled premultiplied so that transparent pixels do not
// bleed their colour. A null image is returned for a null input or an empty size.
QImage resample(const QImage& image, QSize size, ResampleFilter filter);

}  // namespace tandrel
