// Fuzz target for the budgeted decode (src/thumbs/image_decode.cpp, decode_budget.cpp): any bytes
// must decode into the box or fail, within the shared memory budget, and every decode must give
// back all it reserved, so that the budget is at 0 again after each one (a leak would starve the
// gallery's and the export's workers for good). The input's first byte chooses the box and the
// filter; the rest is the encoded picture.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "thumbs/decode_budget.h"
#include "thumbs/image_decode.h"
#include "thumbs/image_header.h"

namespace {

void budget_is_back_to_zero() {
  if (tandrel::decode_memory_budget().in_use() != 0) std::abort();
}

bool fits(const QImage& image, QSize box) {
  return image.width() <= box.width() && image.height() <= box.height() &&
         (image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_RGBA8888);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr QSize BOXES[] = {{1, 1}, {16, 9}, {128, 128}, {500, 500}};
  const QSize box = BOXES[data[0] & 3u];
  const auto filter = (data[0] & 4u) ? tandrel::ResampleFilter::Bicubic : tandrel::ResampleFilter::Lanczos;
  const QSize jpeg_box = (data[0] & 8u) ? box : QSize();
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const bool recognised = tandrel::read_image_header(std::string_view(bytes.constData(), std::size_t(bytes.size()))).recognised;

  int loads = 0;
  const tandrel::DecodeResult result = tandrel::decode_into_box(
      std::uint64_t(bytes.size()), [&] { ++loads; return bytes; }, box, filter, jpeg_box);
  budget_is_back_to_zero();
  if (result.outcome == tandrel::DecodeOutcome::Decoded) {
    // Only formats whose header is measured before decoding are decoded at all.
    if (!recognised || result.image.isNull() || !fits(result.image, box)) std::abort();
  } else if (!result.image.isNull()) {
    std::abort();
  }
  if (loads < 1 || loads > 2) std::abort();

  const QImage fitted = tandrel::decode_image_into_box(bytes, box, filter, jpeg_box);
  budget_is_back_to_zero();
  if (!fitted.isNull() && !fits(fitted, box)) std::abort();
  if (fitted.isNull() != result.image.isNull()) std::abort();

  const QImage whole = tandrel::decode_image(bytes);
  budget_is_back_to_zero();
  if (!whole.isNull() && !recognised) std::abort();
  return 0;
}
