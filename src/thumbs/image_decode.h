#pragma once
// Decoding from memory into the two pixel formats the thumbnail engine hands out. Any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "thumbs/resample.h"

#include <cstdint>
#include <string>

namespace tandrel {

// Limits of every decode, checked against the size the header declares before anything is
// decoded (also against Qt's own reading of the header):
// - at most MAX_IMAGE_PIXELS pixels, so that files of a few bytes that claim gigapixels are
//   refused instead of costing gigabytes and minutes;
// - neither side above MAX_IMAGE_SIDE: a strip of millions of rows costs the decoders and the
//   resampler tens of seconds, and a thumbnail of it is a line;
// - DECODE_MEMORY_BUDGET_MB for one decode: the largest file read whole, Qt's allocation limit
//   for the decoded picture, and libjpeg's limit for its working buffers (progressive and
//   arithmetic JPEGs keep whole-image coefficient buffers). Every 8-bit picture within the
//   pixel limit fits (4 bytes a pixel at most).
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 178'956'970;
inline constexpr std::uint64_t MAX_IMAGE_SIDE = std::uint64_t(1) << 20;
inline constexpr int DECODE_MEMORY_BUDGET_MB = 768;

bool within_image_limits(std::uint64_t width, std::uint64_t height);

// The whole file in one read, by its byte path; empty when it cannot be read, is empty or is
// larger than the decode budget.
QByteArray read_image_file(const std::string& path);

// RGB888 or RGBA8888 (straight alpha): formats with alpha, and palette, greyscale and bilevel
// images become RGBA; other RGB formats become RGB. `from_palette_format` forces RGBA for
// decoders that expand a palette or CMYK themselves (GIF, CMYK JPEG).
QImage to_rgb_or_rgba(QImage image, bool from_palette_format = false);

// Decodes `data` (first frame, no orientation applied) within the limits above. JPEGs are
// decoded by libjpeg itself: with a valid `jpeg_box` at the reduced scale 1/s, s the largest of
// 8, 4, 2, 1 not above min(W div BW, H div BH), else at full size; a JPEG whose data ends before
// its last row is a failure. Null on any failure.
QImage decode_image(const QByteArray& data, QSize jpeg_box = {});

// decode_image followed by the box fit (box_fit.h) with `filter`, with the same result; a
// greyscale picture is fitted before it becomes RGBA, which costs a quarter of the memory.
QImage decode_image_into_box(const QByteArray& data, QSize box, ResampleFilter filter, QSize jpeg_box = {});

// The reduced-scale decode size of a W x H JPEG for `box` (the size itself when s is 1).
QSize jpeg_reduced_size(QSize image, QSize box);

}  // namespace tandrel
