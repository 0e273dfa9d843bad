#include "thumbs/image_decode.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <mutex>

namespace tandrel {
namespace {

// Qt refuses decodes above 128 MB by default, which excludes a 36-megapixel PNG; 1 GB still
// stops a hostile header from exhausting memory.
void raise_allocation_limit() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(1024); });
}

bool is_palette_or_grey(QImage::Format format) {
  switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
      return true;
    default:
      return false;
  }
}

// Colour components of a JPEG from its frame header (1 grey, 3 YCbCr/RGB, 4 CMYK/YCCK), 0 if
// not found. Qt hands CMYK back already converted to RGB, so the source's format is read here.
int jpeg_components(const QByteArray& data) {
  const auto byte = [&](qsizetype i) { return int(uchar(data[i])); };
  qsizetype pos = 2;
  while (pos + 4 <= data.size()) {
    if (byte(pos) != 0xFF) return 0;
    const int marker = byte(pos + 1);
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    const int length = (byte(pos + 2) << 8) | byte(pos + 3);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) return pos + 9 < data.size() ? byte(pos + 9) : 0;
    if (marker == 0xDA || length < 2) return 0;
    pos += 2 + length;
  }
  return 0;
}

}  // namespace

QImage to_rgb_or_rgba(const QImage& image, bool from_palette_format) {
  if (image.isNull()) return {};
  const bool rgba = from_palette_format || image.hasAlphaChannel() || is_palette_or_grey(image.format());
  return image.convertToFormat(rgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

QSize jpeg_reduced_size(QSize image, QSize box) {
  if (box.width() <= 0 || box.height() <= 0) return image;
  const int ratio = std::min(image.width() / box.width(), image.height() / box.height());
  int s = 1;
  for (int candidate : {8, 4, 2})
    if (candidate <= ratio) {
      s = candidate;
      break;
    }
  return {(image.width() + s - 1) / s, (image.height() + s - 1) / s};
}

QImage decode_image(const QByteArray& data, QSize jpeg_box) {
  raise_allocation_limit();
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  const QByteArray format = reader.format();
  if (jpeg_box.isValid() && format == "jpeg") {
    const QSize full = reader.size();
    if (full.isValid()) {
      const QSize reduced = jpeg_reduced_size(full, jpeg_box);
      if (reduced != full) reader.setScaledSize(reduced);
    }
  }
  QImage image;
  if (!reader.read(&image)) return {};
  const bool palette_or_cmyk = format == "gif" || (format == "jpeg" && jpeg_components(data) == 4);
  return to_rgb_or_rgba(image, palette_or_cmyk);
}

}  // namespace tandrel
