#pragma once
// Decoding from memory into the two pixel formats the thumbnail engine hands out. Any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace tandrel {

// RGB888 or RGBA8888 (straight alpha): formats with alpha, and palette, greyscale and bilevel
// images become RGBA; other RGB formats become RGB. `from_palette_format` forces RGBA for
// decoders that expand a palette or CMYK themselves (GIF, CMYK JPEG).
QImage to_rgb_or_rgba(const QImage& image, bool from_palette_format = false);

// Decodes `data` (first frame, no orientation applied). With a valid `jpeg_box`, a JPEG is
// decoded at the reduced scale 1/s, s the largest of 8, 4, 2, 1 not above
// min(W div BW, H div BH), by libjpeg's own scaling; a JPEG whose data ends before its last row
// is a failure then. Null on any failure.
QImage decode_image(const QByteArray& data, QSize jpeg_box = {});

// The reduced-scale decode size of a W x H JPEG for `box` (the size itself when s is 1).
QSize jpeg_reduced_size(QSize image, QSize box);

}  // namespace tandrel
