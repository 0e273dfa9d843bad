#pragma once
// Decompression bombs: files of a few hundred bytes whose headers declare enormous images,
// built byte by byte. Shared by the thumbnail tests and bench/thumb_bombs.

#include <cstdint>
#include <string>

namespace tandrel::test {

// The frame header's coding process.
enum class JpegCoding : unsigned char {
  Baseline = 0xC0,               // Huffman, sequential
  Progressive = 0xC2,            // Huffman, progressive
  Arithmetic = 0xC9,             // arithmetic, sequential
  ArithmeticProgressive = 0xCA,  // arithmetic, progressive
};

// A three-component JPEG declaring `width` x `height` with a few bytes of scan data (a DC scan
// and, when progressive, an AC scan of the first component). Components are full resolution,
// or 4:2:0 with `subsampled`.
std::string jpeg_bomb(int width, int height, JpegCoding coding, bool subsampled = false);

// A GIF whose logical screen is `width` x `height`, holding one 1 x 1 frame.
std::string gif_screen_bomb(int width, int height);

// A little-endian TIFF of 8-bit grey, one strip holding `strip` (deflate-compressed when
// `deflate`; the strip may be cut short).
std::string tiff_strip(std::uint32_t width, std::uint32_t height, const std::string& strip, bool deflate);

// The zlib form of `size` zero bytes (the strip of an all-black grey TIFF).
std::string deflated_zeros(std::uint64_t size);

// A 24-bit BMP header declaring `width` x `height` followed by only `pixel_bytes` zero bytes.
std::string truncated_bmp(std::int32_t width, std::int32_t height, int pixel_bytes = 4);

}  // namespace tandrel::test
