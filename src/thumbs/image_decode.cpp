#include "thumbs/image_decode.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <mutex>

#include <jpeglib.h>
#include <jerror.h>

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

// Colour type 2 (RGB) in the PNG header, which always comes first.
bool is_truecolour_png(const QByteArray& data) {
  return data.size() > 25 && data.startsWith("\x89PNG\r\n\x1a\n") && data.mid(12, 4) == "IHDR" &&
         uchar(data[25]) == 2;
}

// A JPEG decoded by libjpeg itself at scale 1/s (also for s = 1, so that damaged data counts the
// same at every scale). Qt's reader, asked for ceil(W/s) x ceil(H/s),
// decodes at the nearest M/8 scale above that size and smooths the result down whenever a side is
// not a multiple of s: a different picture, and up to four times the decoding work.
struct RawJpeg {
  unsigned char* pixels = nullptr;  // malloc'ed rows of `stride` bytes; the caller frees them
  int width = 0;
  int height = 0;
  int stride = 0;
  int channels = 0;  // 1 grey, 3 RGB, 4 RGBA (from CMYK)
};

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings about odd but complete data are ignored, as Qt does (a file that only lacks its end
// marker is complete). Scan data that runs out before the last row is a failure: libjpeg would
// paint the missing rows grey, which turns a few bytes that declare a 60,000-pixel square into
// a 400 MB grey picture.
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) jpeg_fail(info);
}

// Only plain data lives in this frame: libjpeg leaves it by longjmp.
bool decode_jpeg_raw(const unsigned char* data, size_t size, int s, RawJpeg* out) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_message;
  unsigned char* volatile pixels = nullptr;
  unsigned char* volatile cmyk_row = nullptr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(pixels);
    std::free(cmyk_row);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = unsigned(s);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  const int channels = cmyk ? 4 : grey ? 1 : 3;
  const size_t width = info.output_width, height = info.output_height;
  const size_t stride = (width * size_t(channels) + 3) & ~size_t(3);
  // The same bound as every other decode (QImageReader's allocation limit).
  const size_t limit = size_t(QImageReader::allocationLimit()) << 20;
  if (width == 0 || height == 0 || (limit && stride * height > limit)) jpeg_fail(j_common_ptr(&info));
  pixels = static_cast<unsigned char*>(std::malloc(stride * height));
  if (cmyk) cmyk_row = static_cast<unsigned char*>(std::malloc(width * 4));
  if (!pixels || (cmyk && !cmyk_row)) jpeg_fail(j_common_ptr(&info));
  // Adobe's CMYK is stored inverted.
  const bool inverted = info.saw_Adobe_marker;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    unsigned char* row = pixels + stride * info.output_scanline;
    JSAMPROW target = cmyk ? cmyk_row : row;
    jpeg_read_scanlines(&info, &target, 1);
    if (!cmyk) continue;
    for (size_t x = 0; x < width; ++x) {
      const unsigned char* p = cmyk_row + x * 4;
      const unsigned k = inverted ? p[3] : 255u - p[3];
      for (int ch = 0; ch < 3; ++ch)
        row[x * 4 + ch] = static_cast<unsigned char>(k * (inverted ? p[ch] : 255u - p[ch]) / 255u);
      row[x * 4 + 3] = 255;
    }
  }
  // Not jpeg_finish_decompress: every row is in, and a missing end marker does not matter.
  jpeg_destroy_decompress(&info);
  std::free(cmyk_row);
  *out = RawJpeg{pixels, int(width), int(height), int(stride), channels};
  return true;
}

QImage decode_jpeg_scaled(const QByteArray& data, int s) {
  RawJpeg raw;
  if (!decode_jpeg_raw(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), s, &raw))
    return {};
  const QImage::Format format = raw.channels == 1   ? QImage::Format_Grayscale8
                                : raw.channels == 3 ? QImage::Format_RGB888
                                                    : QImage::Format_RGBA8888;
  return QImage(raw.pixels, raw.width, raw.height, raw.stride, format, std::free, raw.pixels);
}

// s of the reduced-scale rule; 1 when the image is smaller than the box.
int jpeg_scale_denominator(QSize image, QSize box) {
  if (box.width() <= 0 || box.height() <= 0) return 1;
  const int ratio = std::min(image.width() / box.width(), image.height() / box.height());
  for (int candidate : {8, 4, 2})
    if (candidate <= ratio) return candidate;
  return 1;
}

}  // namespace

QImage to_rgb_or_rgba(const QImage& image, bool from_palette_format) {
  if (image.isNull()) return {};
  const bool rgba = from_palette_format || image.hasAlphaChannel() || is_palette_or_grey(image.format());
  return image.convertToFormat(rgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

QSize jpeg_reduced_size(QSize image, QSize box) {
  const int s = jpeg_scale_denominator(image, box);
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
    if (!full.isValid()) return {};
    return to_rgb_or_rgba(decode_jpeg_scaled(data, jpeg_scale_denominator(full, jpeg_box)));
  }
  QImage image;
  if (!reader.read(&image)) return {};
  // A truecolour PNG with a colour key (tRNS) is an RGB picture; Qt adds an alpha channel for
  // the key, which is not applied.
  if (format == "png" && is_truecolour_png(data)) return image.convertToFormat(QImage::Format_RGB888);
  const bool palette_or_cmyk = format == "gif" || (format == "jpeg" && jpeg_components(data) == 4);
  return to_rgb_or_rgba(image, palette_or_cmyk);
}

}  // namespace tandrel
