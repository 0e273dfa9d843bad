#pragma once
// Decoding from memory into the two pixel formats the thumbnail engine hands out. Any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "thumbs/resample.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tandrel {

// Limits of every decode, checked against the size the header declares before anything is
// decoded (also against Qt's own reading of the header):
// - at most MAX_IMAGE_PIXELS pixels, so that files of a few bytes that claim gigapixels are
//   refused instead of costing gigabytes and minutes;
// - neither side above MAX_IMAGE_SIDE: a strip of millions of rows costs the decoders and the
//   resampler tens of seconds, and a thumbnail of it is a line;
// - DECODE_MEMORY_BUDGET_MB for everything a decode allocates: the encoded bytes, the decoder's
//   picture and buffers as the header of the format really decoded declares them (libjpeg's
//   own count for JPEGs), and the box fit, which converts and fits the picture in strips instead
//   of copying it whole. The budget is shared by all decodes running at once (decode_budget.h);
//   a decode waits until its share is free;
// - at most MAX_JPEG_SCANS scans in a progressive JPEG, and DECODE_TIME_LIMIT of processor time.
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 178'956'970;
inline constexpr std::uint64_t MAX_IMAGE_SIDE = std::uint64_t(1) << 20;
inline constexpr int DECODE_MEMORY_BUDGET_MB = 768;
inline constexpr int MAX_JPEG_SCANS = 256;

bool within_image_limits(std::uint64_t width, std::uint64_t height);

// The whole file in one read, by its byte path; empty when it cannot be read, is empty or is
// larger than the decode budget.
QByteArray read_image_file(const std::string& path);

// RGB888 or RGBA8888 (straight alpha): formats with alpha, and palette, greyscale and bilevel
// images become RGBA; other RGB formats become RGB. `from_palette_format` forces RGBA for
// decoders that expand a palette or CMYK themselves (GIF, CMYK JPEG).
QImage to_rgb_or_rgba(QImage image, bool from_palette_format = false);

enum class DecodeOutcome {
  Decoded,
  Failed,   // not a picture this program decodes: unrecognised, damaged, unmeasurable
  Refused,  // a picture beyond a limit or a budget, by its header or while decoding
};

struct DecodeResult {
  QImage image;  // null unless Decoded
  DecodeOutcome outcome = DecodeOutcome::Failed;
};

// Gives the encoded bytes of one picture; it may be asked twice (see below), and an empty
// answer is a failure.
using ImageLoader = std::function<QByteArray()>;

// Decodes (first frame, no orientation applied) and fits into `box` with `filter` (box_fit.h)
// within every limit above. `encoded_size` is the size the loader will give: that much of the
// budget is reserved before it is asked. The rest of the decode's share is taken after the
// header is read; when it is not free then, everything is given back, the whole share is waited
// for and the bytes are loaded again. JPEGs are decoded by libjpeg itself: with a valid
// `jpeg_box` at the reduced scale 1/s, s the largest of 8, 4, 2, 1 not above
// min(W div BW, H div BH), else at full size; a JPEG whose data ends before its last row is a
// failure. A greyscale picture is fitted before it becomes RGBA, which costs a quarter.
DecodeResult decode_into_box(std::uint64_t encoded_size, const ImageLoader& load, QSize box,
                             ResampleFilter filter, QSize jpeg_box = {});

// The same for a file, by its byte path.
DecodeResult decode_file_into_box(const std::string& path, QSize box, ResampleFilter filter, QSize jpeg_box = {});

// Bytes already in memory, with the same budgets; null on any failure. decode_image gives the
// whole picture in its final format.
QImage decode_image(const QByteArray& data, QSize jpeg_box = {});
QImage decode_image_into_box(const QByteArray& data, QSize box, ResampleFilter filter, QSize jpeg_box = {});

// The reduced-scale decode size of a W x H JPEG for `box` (the size itself when s is 1).
QSize jpeg_reduced_size(QSize image, QSize box);

}  // namespace tandrel
