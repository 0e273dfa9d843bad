#include "thumbs/image_header.h"

#include <algorithm>
#include <optional>

namespace tandrel {
namespace {

// Bounds-checked reads; nullopt past the end of the data.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  size_t size() const { return data_.size(); }
  bool has(std::uint64_t pos, std::uint64_t count) const {
    return pos <= data_.size() && count <= data_.size() - pos;
  }
  std::optional<unsigned> u8(std::uint64_t pos) const {
    if (!has(pos, 1)) return std::nullopt;
    return unsigned(static_cast<unsigned char>(data_[size_t(pos)]));
  }
  std::optional<std::uint64_t> uint(std::uint64_t pos, int count, bool big_endian) const {
    if (!has(pos, std::uint64_t(count))) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const int index = big_endian ? i : count - 1 - i;
      value = (value << 8) | static_cast<unsigned char>(data_[size_t(pos) + size_t(index)]);
    }
    return value;
  }
  std::optional<std::uint64_t> le(std::uint64_t pos, int count) const { return uint(pos, count, false); }
  std::optional<std::uint64_t> be(std::uint64_t pos, int count) const { return uint(pos, count, true); }
  bool starts_with(std::string_view prefix, size_t pos = 0) const {
    return has(pos, prefix.size()) && data_.substr(pos, prefix.size()) == prefix;
  }

 private:
  std::string_view data_;
};

ImageHeader sized(std::optional<std::uint64_t> width, std::optional<std::uint64_t> height) {
  ImageHeader header;
  header.recognised = true;
  if (width && height) {
    header.width = *width;
    header.height = *height;
  }
  return header;
}

ImageHeader damaged() { return sized(std::nullopt, std::nullopt); }

// The first frame header (SOF0…SOF15 but DHT, JPG and DAC) before the first scan.
ImageHeader jpeg_header(const Bytes& b) {
  std::uint64_t pos = 2;
  for (;;) {
    const auto lead = b.u8(pos);
    if (!lead || *lead != 0xFF) return damaged();
    const auto marker = b.u8(pos + 1);
    if (!marker) return damaged();
    if (*marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) {  // no length field
      pos += 2;
      continue;
    }
    if (*marker == 0xD8 || *marker == 0xD9 || *marker == 0xDA) return damaged();
    const auto length = b.be(pos + 2, 2);
    if (!length || *length < 2) return damaged();
    const bool frame = *marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 && *marker != 0xC8 &&
                       *marker != 0xCC;
    if (frame) return sized(b.be(pos + 7, 2), b.be(pos + 5, 2));
    pos += 2 + *length;
  }
}

ImageHeader png_header(const Bytes& b) {
  if (!b.starts_with("IHDR", 12)) return damaged();
  return sized(b.be(16, 4), b.be(20, 4));
}

// The logical screen and the first image descriptor, skipping colour tables and extensions.
ImageHeader gif_header(const Bytes& b) {
  auto width = b.le(6, 2), height = b.le(8, 2);
  const auto flags = b.u8(10);
  if (!width || !height || !flags) return damaged();
  std::uint64_t pos = 13;
  if (*flags & 0x80) pos += 3u << ((*flags & 7) + 1);
  for (;;) {
    const auto block = b.u8(pos);
    if (!block || *block == 0x3B) break;  // cut short or trailer: the screen is all we know
    if (*block == 0x21) {                 // extension: label, then sub-blocks up to an empty one
      pos += 2;
      for (;;) {
        const auto length = b.u8(pos);
        if (!length) return sized(width, height);
        pos += 1 + *length;
        if (*length == 0) break;
      }
      continue;
    }
    if (*block != 0x2C) return damaged();
    const auto left = b.le(pos + 1, 2), top = b.le(pos + 3, 2);
    const auto frame_width = b.le(pos + 5, 2), frame_height = b.le(pos + 7, 2);
    if (left && top && frame_width && frame_height) {
      width = std::max(*width, *left + *frame_width);
      height = std::max(*height, *top + *frame_height);
    }
    break;
  }
  return sized(width, height);
}

std::uint64_t magnitude(std::uint64_t value, int bits) {
  const std::uint64_t sign = std::uint64_t(1) << (bits - 1);
  return (value & sign) ? ((~value + 1) & ((sign << 1) - 1)) : value;
}

// Uncompressed rows must all be there (the last one may lack its padding). The decoder would
// otherwise paint the missing rows, so that a 58-byte header became a picture of a quarter of a
// gigapixel.
bool bmp_rows_present(const Bytes& b, std::uint64_t info_size, std::uint64_t width, std::uint64_t height) {
  const bool core = info_size == 12;
  const auto offset = b.le(10, 4);
  const auto bits = b.le(core ? 24 : 28, 2);
  const auto compression = core ? std::optional<std::uint64_t>(0) : b.le(30, 4);
  if (!offset || !bits || !compression) return false;
  constexpr std::uint64_t RGB = 0, BITFIELDS = 3, ALPHABITFIELDS = 6;
  if (*compression != RGB && *compression != BITFIELDS && *compression != ALPHABITFIELDS) return true;
  const std::uint64_t row = (width * *bits + 31) / 32 * 4;
  const std::uint64_t last_row = (width * *bits + 7) / 8;
  if (row == 0 || height == 0) return true;
  const std::uint64_t start = std::max(*offset, 14 + info_size);
  if (b.size() < start || b.size() - start < last_row) return false;
  return (b.size() - start - last_row) / row >= height - 1;
}

// The core header (16-bit sides) or any later info header (signed 32-bit sides; a negative
// height means rows top down).
ImageHeader bmp_header(const Bytes& b) {
  const auto info_size = b.le(14, 4);
  if (!info_size) return damaged();
  const bool core = *info_size == 12;
  const auto width = b.le(18, core ? 2 : 4), height = b.le(core ? 20 : 22, core ? 2 : 4);
  if (!width || !height) return damaged();
  const std::uint64_t w = core ? *width : magnitude(*width, 32);
  const std::uint64_t h = core ? *height : magnitude(*height, 32);
  if (!bmp_rows_present(b, *info_size, w, h)) return damaged();
  return sized(w, h);
}

// ImageWidth (256) and ImageLength (257) of the first directory, which is the one decoded.
ImageHeader tiff_header(const Bytes& b) {
  const bool big_endian = b.starts_with("MM");
  const bool big_tiff = b.be(2, 2) == std::uint64_t(big_endian ? 43 : 43 << 8);
  const int offset_size = big_tiff ? 8 : 4;
  const int count_size = big_tiff ? 8 : 2;
  const int entry_size = big_tiff ? 20 : 12;
  const auto directory = b.uint(big_tiff ? 8 : 4, offset_size, big_endian);
  if (!directory) return damaged();
  const auto entries = b.uint(*directory, count_size, big_endian);
  if (!entries || *entries > b.size() ||
      !b.has(*directory + std::uint64_t(count_size), *entries * std::uint64_t(entry_size)))
    return damaged();
  std::optional<std::uint64_t> width, height;
  for (std::uint64_t i = 0; i < *entries; ++i) {
    const std::uint64_t entry = *directory + std::uint64_t(count_size) + i * std::uint64_t(entry_size);
    const auto tag = b.uint(entry, 2, big_endian);
    const auto type = b.uint(entry + 2, 2, big_endian);
    const std::uint64_t value = entry + 4 + std::uint64_t(offset_size);
    std::optional<std::uint64_t> number;
    if (type == 3u) number = b.uint(value, 2, big_endian);                   // SHORT
    else if (type == 4u || type == 9u) number = b.uint(value, 4, big_endian);  // LONG, SLONG
    else if (big_tiff && (type == 16u || type == 17u)) number = b.uint(value, 8, big_endian);  // LONG8
    if (tag == 256u) width = number;
    if (tag == 257u) height = number;
  }
  return sized(width, height);
}

// The first chunk: lossy (VP8), lossless (VP8L) or extended (VP8X, the canvas).
ImageHeader webp_header(const Bytes& b) {
  if (b.starts_with("VP8 ", 12)) {
    if (!b.starts_with("\x9D\x01\x2A", 23)) return damaged();
    const auto width = b.le(26, 2), height = b.le(28, 2);
    if (!width || !height) return damaged();
    return sized(*width & 0x3FFF, *height & 0x3FFF);
  }
  if (b.starts_with("VP8L", 12)) {
    const auto bits = b.le(21, 4);
    if (b.u8(20) != 0x2Fu || !bits) return damaged();
    return sized((*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1);
  }
  if (b.starts_with("VP8X", 12)) {
    const auto width = b.le(24, 3), height = b.le(27, 3);
    if (!width || !height) return damaged();
    return sized(*width + 1, *height + 1);
  }
  return damaged();
}

}  // namespace

ImageHeader read_image_header(std::string_view data) {
  const Bytes b(data);
  if (b.starts_with("\xFF\xD8\xFF")) return jpeg_header(b);
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return png_header(b);
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return gif_header(b);
  if (b.starts_with("BM")) return bmp_header(b);
  if (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4)) ||
      b.starts_with(std::string_view("II+\0", 4)) || b.starts_with(std::string_view("MM\0+", 4)))
    return tiff_header(b);
  if (b.starts_with("RIFF") && b.starts_with("WEBP", 8)) return webp_header(b);
  return {};
}

}  // namespace tandrel
