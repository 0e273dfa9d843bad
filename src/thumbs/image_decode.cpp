#include "thumbs/image_decode.h"

#include "thumbs/box_fit.h"
#include "thumbs/image_header.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>

#include <jpeglib.h>
#include <jerror.h>

namespace tandrel {
namespace {

constexpr std::uint64_t DECODE_MEMORY_BUDGET_BYTES = std::uint64_t(DECODE_MEMORY_BUDGET_MB) << 20;

// Qt's limit is process-wide; every decode in the program goes through here.
void set_allocation_limit() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(DECODE_MEMORY_BUDGET_MB); });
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
  // Beyond this the whole-image buffers would need a backing store, which this libjpeg does
  // not have: the decode fails instead.
  info.mem->max_memory_to_use = long(DECODE_MEMORY_BUDGET_BYTES);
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
  if (width == 0 || height == 0 || stride * height > DECODE_MEMORY_BUDGET_BYTES)
    jpeg_fail(j_common_ptr(&info));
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

// A decoded picture in the decoder's own format, with what decides its final format.
struct Decoded {
  QImage image;
  bool keyed_rgb = false;       // a truecolour PNG with a colour key
  bool palette_decoder = false;  // GIF, which expands its palette itself
};

Decoded decode_native(const QByteArray& data, QSize jpeg_box) {
  set_allocation_limit();
  const ImageHeader header = read_image_header(std::string_view(data.constData(), size_t(data.size())));
  if (header.recognised && !within_image_limits(header.width, header.height)) return {};
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  const QByteArray format = reader.format();
  if (format.isEmpty()) return {};
  // Qt's own reading of the header: the only one for formats not read above, and a second
  // opinion for the others. An image whose size nobody can tell is not decoded.
  const QSize size = reader.size();
  if (size.isValid() ? !within_image_limits(std::uint64_t(size.width()), std::uint64_t(size.height()))
                     : !header.recognised)
    return {};
  if (format == "jpeg") {
    if (!size.isValid()) return {};
    const int s = jpeg_box.isValid() ? jpeg_scale_denominator(size, jpeg_box) : 1;
    return {decode_jpeg_scaled(data, s)};
  }
  Decoded decoded;
  if (!reader.read(&decoded.image)) return {};
  // A truecolour PNG with a colour key (tRNS) is an RGB picture; Qt adds an alpha channel for
  // the key, which is not applied.
  decoded.keyed_rgb = format == "png" && is_truecolour_png(data);
  decoded.palette_decoder = format == "gif";
  return decoded;
}

QImage to_final_format(Decoded decoded) {
  if (decoded.keyed_rgb) return std::move(decoded.image).convertToFormat(QImage::Format_RGB888);
  return to_rgb_or_rgba(std::move(decoded.image), decoded.palette_decoder);
}

}  // namespace

bool within_image_limits(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
         width * height <= MAX_IMAGE_PIXELS;
}

QByteArray read_image_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0 || std::uint64_t(size) > DECODE_MEMORY_BUDGET_BYTES) return {};
  QByteArray data(qsizetype(size), Qt::Uninitialized);
  in.seekg(0);
  if (!in.read(data.data(), size)) return {};
  return data;
}

QImage to_rgb_or_rgba(QImage image, bool from_palette_format) {
  if (image.isNull()) return {};
  const bool rgba = from_palette_format || image.hasAlphaChannel() || is_palette_or_grey(image.format());
  // In place where Qt can, so that a large picture is not held twice.
  return std::move(image).convertToFormat(rgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

QSize jpeg_reduced_size(QSize image, QSize box) {
  const int s = jpeg_scale_denominator(image, box);
  return {(image.width() + s - 1) / s, (image.height() + s - 1) / s};
}

QImage decode_image(const QByteArray& data, QSize jpeg_box) {
  return to_final_format(decode_native(data, jpeg_box));
}

QImage decode_image_into_box(const QByteArray& data, QSize box, ResampleFilter filter, QSize jpeg_box) {
  Decoded decoded = decode_native(data, jpeg_box);
  // Grey fitted as grey and then expanded gives the very pixels of the RGBA fit (every channel
  // takes the same weights, alpha stays opaque), for a quarter of the memory and the work.
  if (decoded.image.format() == QImage::Format_Grayscale8)
    return to_rgb_or_rgba(fit_image_into_box(decoded.image, box, filter));
  return fit_image_into_box(to_final_format(std::move(decoded)), box, filter);
}

}  // namespace tandrel
