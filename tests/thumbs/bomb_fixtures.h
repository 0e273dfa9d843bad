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

// A GIF whose logical screen is `width` x `height`, holding one 1 x 1 frame; with `transparent`
// the frame's graphic control extension makes colour 0 transparent.
std::string gif_screen_bomb(int width, int height, bool transparent = false);

// A greyscale progressive JPEG of `side` x `side` made of nothing but `scans` AC refinement scans
// whose data are end-of-band runs over every block: a few hundred bytes a scan, each of which
// costs the decoder a pass over the whole coefficient buffer.
std::string progressive_scan_bomb(int side, int scans);

// A PNG of `width` x `height` zeros (deflated as a real encoder would) with the given colour type
// and bit depth; `chunks` (whole chunks, see png_chunk_bytes) go between the header and the data.
std::string png_of_zeros(unsigned width, unsigned height, int colour_type, int bit_depth,
                         const std::string& chunks = {});
std::string png_chunk_bytes(const std::string& type, const std::string& data);

// An 8-bit run-length encoded BMP declaring `width` x `height` whose data is only the
// end-of-bitmap code: the decoder paints every pixel with colour 0.
std::string rle8_bmp(std::int32_t width, std::int32_t height);

// An ICO whose directory declares one `declared_side`-square icon whose data is `png`.
std::string ico_wrapping_png(const std::string& png, int declared_side = 16);

// A little-endian TIFF of 8-bit grey, one strip holding `strip` (deflate-compressed when
// `deflate`; the strip may be cut short).
std::string tiff_strip(std::uint32_t width, std::uint32_t height, const std::string& strip, bool deflate);

// The zlib form of `size` zero bytes (the strip of an all-black grey TIFF).
std::string deflated_zeros(std::uint64_t size);

// A 24-bit BMP header declaring `width` x `height` followed by only `pixel_bytes` zero bytes.
std::string truncated_bmp(std::int32_t width, std::int32_t height, int pixel_bytes = 4);

}  // namespace tandrel::test
