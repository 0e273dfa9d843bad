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

// Saturating, so that sides of billions give a huge cost rather than a small wrapped one.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// `bits` per pixel of the declared size.
ImageHeader costing(ImageHeader header, std::uint64_t bits) {
  header.decoder_bytes = times(times(header.width, header.height), bits) / 8;
  return header;
}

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

// The picture Qt makes: 16-bit colour as RGBA64, 8-bit colour and grey with alpha as ARGB32,
// grey and palettes in one byte unless a tRNS chunk (before the data) gives them alpha.
ImageHeader png_header(const Bytes& b) {
  if (!b.starts_with("IHDR", 12)) return damaged();
  const auto depth = b.u8(24), colour = b.u8(25);
  if (!depth || !colour) return damaged();
  bool transparency = false;
  for (std::uint64_t pos = 33;;) {
    const auto length = b.be(pos, 4);
    if (!length || !b.has(pos + 4, 4) || b.starts_with("IDAT", size_t(pos + 4)) || b.starts_with("IEND", size_t(pos + 4)))
      break;
    if (b.starts_with("tRNS", size_t(pos + 4))) transparency = true;
    pos += 12 + *length;
  }
  const bool wide = *depth == 16;
  std::uint64_t bits = 32;
  if (*colour == 0) bits = wide ? (transparency ? 64 : 16) : (transparency ? 32 : 8);
  else if (*colour == 3) bits = transparency ? 32 : 8;
  else if (wide) bits = 64;
  return costing(sized(b.be(16, 4), b.be(20, 4)), bits);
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
        if (!length) return costing(sized(width, height), 32);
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
  return costing(sized(width, height), 32);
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
  return costing(sized(w, h), 32);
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
  std::optional<std::uint64_t> width, height, bits, samples, strip_rows, tile_width, tile_length;
  for (std::uint64_t i = 0; i < *entries; ++i) {
    const std::uint64_t entry = *directory + std::uint64_t(count_size) + i * std::uint64_t(entry_size);
    const auto tag = b.uint(entry, 2, big_endian);
    const auto type = b.uint(entry + 2, 2, big_endian);
    const std::uint64_t value = entry + 4 + std::uint64_t(offset_size);
    std::optional<std::uint64_t> number;
    if (type == 3u) number = b.uint(value, 2, big_endian);                   // SHORT
    else if (type == 4u || type == 9u) number = b.uint(value, 4, big_endian);  // LONG, SLONG
    else if (big_tiff && (type == 16u || type == 17u)) number = b.uint(value, 8, big_endian);  // LONG8
    // A tag given twice counts once, as the decoder reads it: the first time.
    if (tag == 256u && !width) width = number;
    if (tag == 257u && !height) height = number;
    if (tag == 258u) {  // BitsPerSample: one value a sample; more than fit stand elsewhere
      const auto count = b.uint(entry + 4, offset_size, big_endian);
      if (count && *count * 2 > std::uint64_t(offset_size)) {
        const auto where = b.uint(value, offset_size, big_endian);
        bits = where ? b.uint(*where, 2, big_endian) : std::nullopt;
      } else {
        bits = number;
      }
    }
    if (tag == 277u) samples = number;
    if (tag == 278u) strip_rows = number;
    if (tag == 322u) tile_width = number;
    if (tag == 323u) tile_length = number;
  }
  ImageHeader header = sized(width, height);
  if (!header.width) return header;
  // The picture (RGBA64 beyond 8 bits a sample) and the one strip or tile libtiff decodes at a
  // time; a picture without RowsPerStrip is one strip.
  const bool wide = !bits || *bits > 8;
  const std::uint64_t sample_bytes = times(samples.value_or(4), wide ? 2 : 1);
  std::uint64_t buffer = times(times(header.width, std::min(strip_rows.value_or(header.height), header.height)), sample_bytes);
  if (tile_width && tile_length) buffer = times(times(*tile_width, *tile_length), sample_bytes);
  header = costing(header, wide ? 64 : 32);
  header.decoder_bytes = plus(header.decoder_bytes, buffer);
  return header;
}

// The first chunk: lossy (VP8), lossless (VP8L) or extended (VP8X, the canvas).
ImageHeader webp_header(const Bytes& b) {
  if (b.starts_with("VP8 ", 12)) {
    if (!b.starts_with("\x9D\x01\x2A", 23)) return damaged();
    const auto width = b.le(26, 2), height = b.le(28, 2);
    if (!width || !height) return damaged();
    return costing(sized(*width & 0x3FFF, *height & 0x3FFF), 32);
  }
  if (b.starts_with("VP8L", 12)) {
    const auto bits = b.le(21, 4);
    if (b.u8(20) != 0x2Fu || !bits) return damaged();
    // The lossless decoder keeps a whole ARGB canvas of its own besides the picture.
    return costing(sized((*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1), 64);
  }
  if (b.starts_with("VP8X", 12)) {
    const auto width = b.le(24, 3), height = b.le(27, 3);
    if (!width || !height) return damaged();
    // Lossless, alpha or animation: an animation decoder keeps two canvases besides the picture.
    return costing(sized(*width + 1, *height + 1), 96);
  }
  return damaged();
}

// The first directory entry, which the decoder reads: a PNG is measured by its own header (and
// the decoder copies its bytes first); a bitmap by its info header, whose height counts the
// AND mask too. A side of 0 in the directory means 256.
ImageHeader ico_header(const Bytes& b, std::string_view data) {
  const auto count = b.le(4, 2);
  const auto size = b.le(6 + 8, 4), offset = b.le(6 + 12, 4);
  if (!count || *count == 0 || !size || !offset || !b.has(*offset, 8)) return damaged();
  const std::string_view image = data.substr(size_t(*offset), size_t(std::min<std::uint64_t>(*size, data.size() - *offset)));
  const Bytes inner(image);
  ImageHeader header;
  if (inner.starts_with("\x89PNG\r\n\x1A\n")) {
    header = png_header(inner);
    header.decoder_bytes = plus(header.decoder_bytes, *size);
  } else {
    const auto width = inner.le(4, 4), height = inner.le(8, 4);
    const auto listed_w = b.u8(6), listed_h = b.u8(7);
    if (!width || !height || !listed_w || !listed_h) return damaged();
    const std::uint64_t w = std::max<std::uint64_t>(magnitude(*width, 32), *listed_w ? *listed_w : 256);
    const std::uint64_t h = std::max<std::uint64_t>(magnitude(*height, 32) / 2, *listed_h ? *listed_h : 256);
    // The colours, the mask and the picture they make.
    header = costing(sized(w, h), 96);
  }
  header.recognised = true;
  return header;
}

ImageHeader with_format(ImageHeader header, ImageFormat format) {
  header.format = format;
  return header;
}

}  // namespace

ImageHeader read_image_header(std::string_view data) {
  const Bytes b(data);
  if (b.starts_with("\xFF\xD8\xFF")) return with_format(jpeg_header(b), ImageFormat::Jpeg);
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return with_format(png_header(b), ImageFormat::Png);
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return with_format(gif_header(b), ImageFormat::Gif);
  if (b.starts_with("BM")) return with_format(bmp_header(b), ImageFormat::Bmp);
  if (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4)) ||
      b.starts_with(std::string_view("II+\0", 4)) || b.starts_with(std::string_view("MM\0+", 4)))
    return with_format(tiff_header(b), ImageFormat::Tiff);
  if (b.starts_with("RIFF") && b.starts_with("WEBP", 8)) return with_format(webp_header(b), ImageFormat::Webp);
  if (b.starts_with(std::string_view("\0\0\x01\0", 4)) || b.starts_with(std::string_view("\0\0\x02\0", 4)))
    return with_format(ico_header(b, data), ImageFormat::Ico);
  return {};
}

}  // namespace tandrel
