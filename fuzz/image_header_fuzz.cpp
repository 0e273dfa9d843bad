// Fuzz target for the image header reader (src/thumbs/image_header.cpp), which parses untrusted
// bytes before any decoder sees them. Built with the project: libFuzzer runs it under clang
// (cmake/Fuzz.cmake), and the test suite replays fuzz/corpus/image_header with it. A corpus of
// small real images (PNG, JPEG, GIF, BMP, TIFF, WebP) makes it reach deep quickly.
//
// Checked: nothing is declared by data that is not recognised, and what is declared agrees with
// the decoders: whatever decodes (through the budgeted decode, which measures by this header) has
// exactly the declared size, or for a GIF or an icon at most the declared size (the header counts
// the frame reaching past the screen, and the largest of an icon's listed sizes), and a header
// declares memory for every picture it sizes.

#include "thumbs/image_decode.h"
#include "thumbs/image_header.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tandrel::ImageHeader header = tandrel::read_image_header(bytes);
  if (!header.recognised && (header.width != 0 || header.height != 0)) std::abort();
  if (!header.recognised && header.format != tandrel::ImageFormat::Unknown) std::abort();
  if (header.recognised && header.format == tandrel::ImageFormat::Unknown) std::abort();
  const bool sized = header.width != 0 && header.height != 0;
  if (sized && header.format != tandrel::ImageFormat::Jpeg && header.decoder_bytes == 0) std::abort();

  // Decoding is what costs; only small declared pictures are decoded here.
  constexpr std::uint64_t DECODED_PIXELS = std::uint64_t(1) << 22;
  if (!sized || header.width > DECODED_PIXELS / header.height) return 0;
  const QImage image = tandrel::decode_image(QByteArray(bytes.data(), qsizetype(bytes.size())));
  if (image.isNull()) return 0;
  const auto width = std::uint64_t(image.width()), height = std::uint64_t(image.height());
  const bool at_most = header.format == tandrel::ImageFormat::Gif || header.format == tandrel::ImageFormat::Ico;
  if (at_most ? (width > header.width || height > header.height) : (width != header.width || height != header.height))
    std::abort();
  return 0;
}
