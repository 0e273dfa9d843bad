#pragma once
// The size an image declares in its header, read from the bytes without decoding anything, so
// that a few bytes claiming billions of pixels can be refused before a decoder allocates for
// them. Plain byte parsing; any thread.

#include <cstdint>
#include <string_view>

namespace tandrel {

struct ImageHeader {
  // The data begins with the signature of a format read here: JPEG, PNG, GIF, BMP, TIFF
  // (classic and BigTIFF) or WebP.
  bool recognised = false;
  // The declared size; 0 x 0 when the header is cut short or damaged, and for an uncompressed
  // BMP whose rows run past the end of the data. For a GIF this is the
  // logical screen, widened to the first frame where that frame reaches beyond it, because the
  // decoder allocates the screen.
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

ImageHeader read_image_header(std::string_view data);

}  // namespace tandrel
