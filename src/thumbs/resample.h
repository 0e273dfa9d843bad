#pragma once
// Separable resampling with an antialiasing kernel: the filter's support is widened by the
// reduction factor when shrinking, so every source pixel contributes; horizontal pass first,
// weights in 22-bit fixed point, 8-bit results. Any thread.
//
// The source is read one row at a time, top to bottom, and each row is used as soon as it is
// read, so that a picture of hundreds of megabytes is never held a second time: not premultiplied,
// not converted, not as an intermediate of the two passes.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>

namespace tandrel {

enum class ResampleFilter { Lanczos, Bicubic };

// Kernel values, exposed for tests: Lanczos-3 and Keys' cubic with a = -0.5.
double resample_kernel(ResampleFilter filter, double x);

// The rows of a picture in Format_Grayscale8, Format_RGB888 or Format_RGBA8888 (straight alpha).
// row(y) is asked for each y once, in increasing order; the pointer stays valid until the next call.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual QSize size() const = 0;
  virtual QImage::Format format() const = 0;
  virtual const std::uint8_t* row(int y) = 0;
};

// `image` must be Format_Grayscale8, Format_RGB888 or Format_RGBA8888 (straight alpha); the
// result has the same format and exactly `size`. RGBA is resampled premultiplied so that transparent pixels do not
// bleed their colour. A null image is returned for a null input or an empty size.
QImage resample(const QImage& image, QSize size, ResampleFilter filter);

// The same from rows. `keep_going`, asked between rows, stops the work (a null result) when it
// returns false.
QImage resample_rows(RowSource& rows, QSize size, ResampleFilter filter,
                     const std::function<bool()>& keep_going = {});

// An upper bound of what resample_rows allocates besides the source and its result.
std::uint64_t resample_working_bytes(QSize source, QSize size);

}  // namespace tandrel
