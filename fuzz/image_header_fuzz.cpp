// Fuzz target for the image header reader (src/thumbs/image_header.cpp), which parses untrusted
// bytes before any decoder sees them. Built with the project: libFuzzer runs it under clang
// (cmake/Fuzz.cmake), and the test suite replays fuzz/corpus/image_header with it. A corpus of
// small real images (PNG, JPEG, GIF, BMP, TIFF, WebP) makes it reach deep quickly.

#include "thumbs/image_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tandrel::ImageHeader header = tandrel::read_image_header(bytes);
  // Nothing is declared by data that is not recognised.
  if (!header.recognised && (header.width != 0 || header.height != 0)) std::abort();
  return 0;
}
