// libFuzzer harness for the image header reader (src/thumbs/image_header.cpp), which parses
// untrusted bytes before any decoder sees them. Not part of the build:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     bench/fuzz_image_header.cpp src/thumbs/image_header.cpp -o /tmp/fuzz_image_header
//   /tmp/fuzz_image_header -max_total_time=120 -max_len=4096 CORPUS_FOLDER
// A corpus of small real images (PNG, JPEG, GIF, BMP, TIFF, WebP) makes it reach deep quickly.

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
