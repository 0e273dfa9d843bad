#include "thumbs/image_decode.h"

#include "thumbs/box_fit.h"
#include "thumbs/decode_budget.h"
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

#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

namespace tandrel {
namespace {

constexpr std::uint64_t DECODE_MEMORY_BUDGET_BYTES = std::uint64_t(DECODE_MEMORY_BUDGET_MB) << 20;

// Rows converted at a time on the way into the resampler.
constexpr int STRIP_ROWS = 16;

// Row buffers, tables and the like of a decoder, beyond what its picture and its declared
// buffers take.
constexpr std::uint64_t DECODER_MARGIN_BYTES = std::uint64_t(4) << 20;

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

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// s of the reduced-scale rule; 1 when the image is smaller than the box.
int jpeg_scale_denominator(QSize image, QSize box) {
  if (box.width() <= 0 || box.height() <= 0) return 1;
  const int ratio = std::min(image.width() / box.width(), image.height() / box.height());
  for (int candidate : {8, 4, 2})
    if (candidate <= ratio) return candidate;
  return 1;
}

// What fitting a w x h picture of `channels` bytes a pixel into `box` costs besides the
// picture: the strips on their way in and the resampler, or the whole converted picture when it
// already fits (or there is no box).
std::uint64_t fit_bytes(QSize size, QSize box, bool strips) {
  const std::uint64_t w = std::uint64_t(size.width()), h = std::uint64_t(size.height());
  const QSize target = box.isValid() ? fit_into_box(size, box) : size;
  if (target == size) return w * h * 4;
  return (strips ? 2 * STRIP_ROWS * w * 4 : 0) + resample_working_bytes(size, target);
}

// ---------------------------------------------------------------------------------------------
// libjpeg. A JPEG is decoded by libjpeg itself at scale 1/s (also for s = 1, so that damaged data
// counts the same at every scale). Qt's reader, asked for ceil(W/s) x ceil(H/s), decodes at the
// nearest M/8 scale above that size and smooths the result down whenever a side is not a
// multiple of s: a different picture, and up to four times the decoding work.

struct RawJpeg {
  unsigned char* pixels = nullptr;  // malloc'ed rows of `stride` bytes; the caller frees them
  int width = 0;
  int height = 0;
  int stride = 0;
  int channels = 0;  // 1 grey, 3 RGB, 4 RGBA (from CMYK)
};

struct JpegShape {
  int width = 0;
  int height = 0;
  int scale = 1;
  std::uint64_t picture_bytes = 0;  // the output picture
  std::uint64_t library_bytes = 0;  // libjpeg's own: whole-image coefficients, rows
};

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  const DecodeClock* clock = nullptr;
  bool over_budget = false;  // stopped by a limit rather than by damaged data
};

[[noreturn]] void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (info->err->msg_code == JERR_NO_BACKING_STORE || info->err->msg_code == JERR_OUT_OF_MEMORY)
    errors->over_budget = true;
  std::longjmp(errors->jump, 1);
}

// Warnings about odd but complete data are ignored, as Qt does (a file that only lacks its end
// marker is complete). Scan data that runs out before the last row is a failure: libjpeg would
// paint the missing rows grey, which turns a few bytes that declare a 60,000-pixel square into
// a 400 MB grey picture.
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) jpeg_fail(info);
}

// Called by libjpeg for every row of a scan it takes in and every row it puts out.
void jpeg_progress(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > MAX_JPEG_SCANS || errors->clock->expired()) {
    errors->over_budget = true;
    std::longjmp(errors->jump, 1);
  }
}

// The colour space our decode asks libjpeg for, set on `info`; returns its bytes per pixel. The
// measuring pass and the decode share it, so the budget is taken for what is really decoded.
int choose_jpeg_output(jpeg_decompress_struct& info) {
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  return cmyk ? 4 : grey ? 1 : 3;
}

// The shape of the decode at scale 1/s, from the headers up to the first scan. libjpeg keeps
// coefficients of the whole image when the image has several scans (progressive, or components
// in separate scans), 128 bytes a block.
bool measure_jpeg(const unsigned char* data, size_t size, QSize jpeg_box, JpegShape* out) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  JpegShape shape;
  shape.width = int(info.image_width);
  shape.height = int(info.image_height);
  shape.scale = jpeg_box.isValid() ? jpeg_scale_denominator({shape.width, shape.height}, jpeg_box) : 1;
  info.scale_num = 1;
  info.scale_denom = unsigned(shape.scale);
  const std::uint64_t channels = choose_jpeg_output(info);
  jpeg_calc_output_dimensions(&info);
  const std::uint64_t stride = (std::uint64_t(info.output_width) * channels + 3) & ~std::uint64_t(3);
  shape.picture_bytes = stride * info.output_height + std::uint64_t(info.output_width) * 4;
  std::uint64_t coefficients = 0;
  if (info.progressive_mode || info.comps_in_scan < info.num_components) {
    for (int c = 0; c < info.num_components; ++c) {
      const jpeg_component_info& component = info.comp_info[c];
      const auto round_up = [](std::uint64_t n, std::uint64_t m) { return m ? (n + m - 1) / m * m : n; };
      coefficients += round_up(component.width_in_blocks, std::uint64_t(component.h_samp_factor)) *
                      round_up(component.height_in_blocks, std::uint64_t(component.v_samp_factor)) * 128;
    }
  }
  // Rows of every component at full scale for the upsampling and colour conversion, generously.
  shape.library_bytes = coefficients + 64 * std::uint64_t(info.image_width) * std::uint64_t(info.num_components) +
                        DECODER_MARGIN_BYTES;
  jpeg_destroy_decompress(&info);
  *out = shape;
  return true;
}

// Only plain data lives in this frame: libjpeg leaves it by longjmp.
DecodeOutcome decode_jpeg_raw(const unsigned char* data, size_t size, const JpegShape& shape,
                              const DecodeClock& clock, RawJpeg* out) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  errors.clock = &clock;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_message;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpeg_progress;
  unsigned char* volatile pixels = nullptr;
  unsigned char* volatile cmyk_row = nullptr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(pixels);
    std::free(cmyk_row);
    return errors.over_budget ? DecodeOutcome::Refused : DecodeOutcome::Failed;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  // libjpeg's share of the reservation. Beyond it the whole-image buffers would need a backing
  // store, which this libjpeg does not have: the decode fails instead.
  info.mem->max_memory_to_use = long(std::min<std::uint64_t>(shape.library_bytes, DECODE_MEMORY_BUDGET_BYTES));
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = unsigned(shape.scale);
  const int channels = choose_jpeg_output(info);
  const bool cmyk = channels == 4;
  jpeg_calc_output_dimensions(&info);
  const size_t width = info.output_width, height = info.output_height;
  const size_t stride = (width * size_t(channels) + 3) & ~size_t(3);
  if (width == 0 || height == 0 || stride * height > shape.picture_bytes) jpeg_fail(j_common_ptr(&info));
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
  return DecodeOutcome::Decoded;
}

// ---------------------------------------------------------------------------------------------
// The plan of one decode, made from the headers before anything is decoded.

struct DecodePlan {
  DecodeOutcome verdict = DecodeOutcome::Failed;  // Decoded: go ahead
  bool jpeg = false;
  JpegShape jpeg_shape;
  QByteArray qt_format;
  std::uint64_t cost = 0;  // everything the decode allocates besides the encoded bytes
};

ImageFormat format_of_reader(const QByteArray& name) {
  if (name == "jpeg" || name == "jpg") return ImageFormat::Jpeg;
  if (name == "png") return ImageFormat::Png;
  if (name == "gif") return ImageFormat::Gif;
  if (name == "bmp") return ImageFormat::Bmp;
  if (name == "tiff" || name == "tif") return ImageFormat::Tiff;
  if (name == "webp") return ImageFormat::Webp;
  if (name == "ico" || name == "cur") return ImageFormat::Ico;
  return ImageFormat::Unknown;
}

DecodePlan refused() {
  DecodePlan plan;
  plan.verdict = DecodeOutcome::Refused;
  return plan;
}

// The format is the one Qt's reader recognises in the bytes, whatever the file is called, and
// it is measured by its own header: a format whose header is not read here is not decoded.
DecodePlan plan_decode(const QByteArray& data, QSize box, QSize jpeg_box) {
  set_allocation_limit();
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  const ImageHeader header = read_image_header(std::string_view(data.constData(), size_t(data.size())));
  if (format.isEmpty() || format_of_reader(format) != header.format || header.format == ImageFormat::Unknown)
    return {};
  if (header.width == 0 || header.height == 0) return {};
  if (!within_image_limits(header.width, header.height)) return refused();
  // Qt's own reading of the header: a second opinion.
  const QSize size = reader.size();
  if (size.isValid() && !within_image_limits(std::uint64_t(size.width()), std::uint64_t(size.height())))
    return refused();
  DecodePlan plan;
  plan.verdict = DecodeOutcome::Decoded;
  plan.qt_format = format;
  if (header.format == ImageFormat::Jpeg) {
    plan.jpeg = true;
    if (!measure_jpeg(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), jpeg_box,
                      &plan.jpeg_shape))
      return {};
    const JpegShape& shape = plan.jpeg_shape;
    const QSize output((shape.width + shape.scale - 1) / shape.scale, (shape.height + shape.scale - 1) / shape.scale);
    plan.cost = saturating_add(shape.picture_bytes + shape.library_bytes, fit_bytes(output, box, false));
  } else {
    const QSize declared(int(header.width), int(header.height));
    plan.cost = saturating_add(header.decoder_bytes, fit_bytes(declared, box, true) + DECODER_MARGIN_BYTES);
  }
  if (saturating_add(plan.cost, std::uint64_t(data.size())) > DECODE_MEMORY_BUDGET_BYTES) return refused();
  return plan;
}

// ---------------------------------------------------------------------------------------------
// Running the plan.

// Reads fail once the decode's time is up, which stops Qt's decoders that read as they go.
class TimedBuffer final : public QBuffer {
 public:
  explicit TimedBuffer(const DecodeClock& clock) : clock_(clock) {}

 protected:
  qint64 readData(char* data, qint64 max_size) override {
    if (clock_.expired()) return -1;
    return QBuffer::readData(data, max_size);
  }

 private:
  const DecodeClock& clock_;
};

// The rows of a decoded picture in `target` format, converted STRIP_ROWS at a time.
class ConvertedRows final : public RowSource {
 public:
  ConvertedRows(const QImage& picture, QImage::Format target) : picture_(picture), target_(target) {}
  QSize size() const override { return picture_.size(); }
  QImage::Format format() const override { return target_; }
  const std::uint8_t* row(int y) override {
    if (picture_.format() == target_) return picture_.constScanLine(y);
    if (strip_.isNull() || y < strip_top_ || y >= strip_top_ + strip_.height()) {
      const int rows = std::min(STRIP_ROWS, picture_.height() - y);
      QImage view(picture_.constScanLine(y), picture_.width(), rows, picture_.bytesPerLine(), picture_.format());
      if (!picture_.colorTable().isEmpty()) view.setColorTable(picture_.colorTable());
      strip_ = view.convertToFormat(target_);
      strip_top_ = y;
      if (strip_.isNull()) return nullptr;
    }
    return strip_.constScanLine(y - strip_top_);
  }

 private:
  const QImage& picture_;
  const QImage::Format target_;
  QImage strip_;
  int strip_top_ = 0;
};

// The final format of a picture in its decoder's format: RGB888 or RGBA8888 (to_rgb_or_rgba).
// A truecolour PNG with a colour key (tRNS) is an RGB picture; Qt adds an alpha channel for the
// key, which is not applied. GIF expands its palette itself.
QImage::Format final_format(const QImage& picture, const QByteArray& data, const QByteArray& format) {
  if (format == "png" && is_truecolour_png(data)) return QImage::Format_RGB888;
  const bool rgba = format == "gif" || picture.hasAlphaChannel() || is_palette_or_grey(picture.format());
  return rgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
}

// Fits `picture` into `box` (or only converts it, without a box); a greyscale picture is fitted
// before it becomes RGBA: every channel takes the same weights and alpha stays opaque, so the
// pixels are those of the RGBA fit, for a quarter of the memory and the work.
DecodeResult finish(const QImage& picture, QImage::Format target, QSize box, ResampleFilter filter,
                    const DecodeClock& clock) {
  const bool grey = picture.format() == QImage::Format_Grayscale8;
  const QSize size = box.isValid() ? fit_into_box(picture.size(), box) : picture.size();
  QImage image;
  if (size == picture.size()) {
    image = picture.convertToFormat(grey ? QImage::Format_Grayscale8 : target);
  } else {
    ConvertedRows rows(picture, grey ? QImage::Format_Grayscale8 : target);
    image = resample_rows(rows, size, filter, [&] { return !clock.expired(); });
    if (image.isNull()) return {{}, clock.expired() ? DecodeOutcome::Refused : DecodeOutcome::Failed};
  }
  if (grey) image = std::move(image).convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return {};
  return {image, DecodeOutcome::Decoded};
}

DecodeResult run_plan(const QByteArray& data, const DecodePlan& plan, QSize box, ResampleFilter filter) {
  const DecodeClock clock;
  if (plan.jpeg) {
    RawJpeg raw;
    const DecodeOutcome outcome = decode_jpeg_raw(reinterpret_cast<const unsigned char*>(data.constData()),
                                                  size_t(data.size()), plan.jpeg_shape, clock, &raw);
    if (outcome != DecodeOutcome::Decoded) return {{}, outcome};
    const QImage::Format format = raw.channels == 1   ? QImage::Format_Grayscale8
                                  : raw.channels == 3 ? QImage::Format_RGB888
                                                      : QImage::Format_RGBA8888;
    const QImage picture(raw.pixels, raw.width, raw.height, raw.stride, format, std::free, raw.pixels);
    return finish(picture, raw.channels == 3 ? QImage::Format_RGB888 : QImage::Format_RGBA8888, box, filter, clock);
  }
  TimedBuffer buffer(clock);
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, plan.qt_format);
  reader.setAutoTransform(false);
  QImage picture;
  const bool read = reader.read(&picture);
  if (clock.expired()) return {{}, DecodeOutcome::Refused};
  if (!read || picture.isNull()) return {};
  return finish(picture, final_format(picture, data, plan.qt_format), box, filter, clock);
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

DecodeResult decode_into_box(std::uint64_t encoded_size, const ImageLoader& load, QSize box, ResampleFilter filter,
                             QSize jpeg_box) {
  MemoryBudget& budget = decode_memory_budget();
  MemoryBudget::Reservation reservation;
  if (!budget.reserve(encoded_size, &reservation)) return {{}, DecodeOutcome::Refused};
  QByteArray data = load();
  if (data.isEmpty()) return {};
  const auto held_besides = [&](std::uint64_t needed) {
    return needed <= reservation.bytes() || reservation.try_grow(needed - reservation.bytes());
  };
  if (!held_besides(std::uint64_t(data.size()))) return {};
  DecodePlan plan = plan_decode(data, box, jpeg_box);
  if (plan.verdict != DecodeOutcome::Decoded) return {{}, plan.verdict};
  const std::uint64_t needed = std::uint64_t(data.size()) + plan.cost;
  if (!held_besides(needed)) {
    // Waiting while holding a share could leave two decodes waiting for each other.
    data = QByteArray();
    if (!budget.reserve(needed, &reservation)) return {{}, DecodeOutcome::Refused};
    data = load();
    if (data.isEmpty()) return {};
    plan = plan_decode(data, box, jpeg_box);
    if (plan.verdict != DecodeOutcome::Decoded) return {{}, plan.verdict};
    // The bytes changed meanwhile and now cost more than was waited for.
    if (std::uint64_t(data.size()) + plan.cost > reservation.bytes()) return {{}, DecodeOutcome::Refused};
  }
  return run_plan(data, plan, box, filter);
}

DecodeResult decode_file_into_box(const std::string& path, QSize box, ResampleFilter filter, QSize jpeg_box) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return {};
  if (std::uint64_t(info.st_size) > DECODE_MEMORY_BUDGET_BYTES) return {{}, DecodeOutcome::Refused};
  return decode_into_box(std::uint64_t(info.st_size), [&] { return read_image_file(path); }, box, filter, jpeg_box);
}

QImage decode_image(const QByteArray& data, QSize jpeg_box) {
  return decode_into_box(std::uint64_t(data.size()), [&] { return data; }, QSize(), ResampleFilter::Lanczos, jpeg_box)
      .image;
}

QImage decode_image_into_box(const QByteArray& data, QSize box, ResampleFilter filter, QSize jpeg_box) {
  return decode_into_box(std::uint64_t(data.size()), [&] { return data; }, box, filter, jpeg_box).image;
}

}  // namespace tandrel
