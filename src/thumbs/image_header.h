#pragma once
// The size an image declares in its header, read from the bytes without decoding anything, so
// that a few bytes claiming billions of pixels can be refused before a decoder allocates for
// them. Plain byte parsing; any thread.

#include <cstdint>
#include <string_view>

namespace tandrel {

enum class ImageFormat { Unknown, Jpeg, Png, Gif, Bmp, Tiff, Webp, Ico };

struct ImageHeader {
  // The data begins with the signature of a format read here: JPEG, PNG, GIF, BMP, TIFF
  // (classic and BigTIFF), WebP, or ICO and CUR.
  bool recognised = false;
  ImageFormat format = ImageFormat::Unknown;
  // The declared size; 0 x 0 when the header is cut short or damaged, and for an uncompressed
  // BMP whose rows run past the end of the data. For a GIF this is the
  // logical screen, widened to the first frame where that frame reaches beyond it, because the
  // decoder allocates the screen. An ICO is measured by the image its first directory entry
  // points to (the one decoded), a PNG or a device-independent bitmap, not by what the
  // directory says.
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // An upper bound of what the format's decoder (Qt's plugin) allocates for the declared size:
  // its picture, in the pixel format it chooses for the colour type and depth, and its own
  // buffers (a strip of a TIFF, the canvas of a lossless or extended WebP, the copy of the PNG an
  // ICO holds). 0 for JPEG, which is measured by libjpeg, and when the size is not known.
  std::uint64_t decoder_bytes = 0;
};

ImageHeader read_image_header(std::string_view data);

}  // namespace tandrel
