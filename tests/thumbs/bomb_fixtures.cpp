/*
 * Builds small image files in memory whose headers describe large pictures or many scans from few
 * bytes. Covered are JPEG, GIF, TIFF, BMP, PNG and a PNG wrapped in an icon directory. Each
 * builder writes the format's fields with the put16/put32 helpers in the byte order that format
 * uses. segment(), png_chunk_bytes() and JpegBits frame the pieces. Every function returns the
 * bytes as a std::string and writes nothing to disk. Only png_of_zeros and deflated_zeros run a
 * compressor, and png_of_zeros throws std::runtime_error if zlib cannot start.
 */
#include "thumbs/bomb_fixtures.h"

#include <QByteArray>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tandrel::test {
namespace {

void put16be(std::string& out, unsigned v) {
  out += char((v >> 8) & 0xFF);
  out += char(v & 0xFF);
}

void put16le(std::string& out, unsigned v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

// Writes v most significant byte first, so 0x01020304 becomes 01 02 03 04; the le helpers reverse
// the order. The put16 helpers write only the low 16 bits of their argument.
void put32be(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

void put32le(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += char((v >> shift) & 0xFF);
}

// A marker segment: marker, length (which counts itself), body.
std::string segment(unsigned char marker, const std::string& body) {
  std::string out{'\xFF', char(marker)};
  // The length leaves out the marker: a 65-byte body is stored as 67.
  put16be(out, unsigned(body.size() + 2));
  return out + body;
}

// One code of length 1 for symbol 0: zero bits decode as "no DC change" and "end of block".
std::string huffman_table(unsigned char class_and_id) {
  // The class/id byte is followed by 16 counts of codes per length (one code of length 1, then
  // fifteen zeros) and the single symbol value 0.
  std::string table{char(class_and_id), '\x01'};
  table += std::string(15, '\0');
  table += '\0';
  return table;
}

std::string scan(const std::string& components, int spectral_start, int spectral_end) {
  // The component count is the number of two-byte pairs, so six bytes give three components.
  std::string body{char(components.size() / 2)};
  body += components;
  body += char(spectral_start);
  body += char(spectral_end);
  body += '\0';
  // Eight zero bytes (64 zero bits) of entropy-coded data follow each scan header.
  return segment(0xDA, body) + std::string(8, '\0');
}

}  // namespace

// Width and height go into the frame unchanged, while the data stays a few bytes whatever the
// size. The order is one quantisation segment, Huffman tables only for Huffman codings, the frame,
// one or two scans, then the end marker.
std::string jpeg_bomb(int width, int height, JpegCoding coding, bool subsampled) {
  std::string out("\xFF\xD8", 2);
  out += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  // The enum value itself is written below as the frame segment's marker. Arithmetic codings get
  // no Huffman tables.
  const bool huffman = coding == JpegCoding::Baseline || coding == JpegCoding::Progressive;
  const bool progressive = coding == JpegCoding::Progressive || coding == JpegCoding::ArithmeticProgressive;
  if (huffman) out += segment(0xC4, huffman_table(0x00) + huffman_table(0x10));
  std::string frame{'\x08'};
  put16be(frame, unsigned(height));
  put16be(frame, unsigned(width));
  frame += '\x03';
  // subsampled changes only the first component's sampling byte; the other two components always
  // use 0x11.
  frame += std::string{'\x01', subsampled ? '\x22' : '\x11', '\0'};
  frame += std::string{'\x02', '\x11', '\0', '\x03', '\x11', '\0'};
  out += segment(static_cast<unsigned char>(coding), frame);
  const std::string all_components("\x01\x00\x02\x00\x03\x00", 6);
  // A progressive file gets two scans: band 0 for all three components, then band 1..63 for
  // component 1 alone. Otherwise a single scan covers 0..63.
  out += scan(all_components, 0, progressive ? 0 : 63);
  if (progressive) out += scan(std::string("\x01\x00", 2), 1, 63);
  return out + "\xFF\xD9";
}

std::string gif_screen_bomb(int width, int height, bool transparent) {
  std::string out("GIF89a");
  // The screen size is the only value that grows; the frame drawn on it stays 1 x 1 whatever width
  // and height are.
  put16le(out, unsigned(width));
  put16le(out, unsigned(height));
  out += std::string("\x80\0\0", 3);                   // a global table of two colours
  out += std::string("\0\0\0\xFF\xFF\xFF", 6);
  if (transparent) out += std::string("\x21\xF9\x04\x01\0\0\0\0", 8);  // colour 0 transparent
  out += std::string("\x2C\0\0\0\0\x01\0\x01\0\0", 10);  // one 1 x 1 frame at the origin
  out += std::string("\x02\x02\x44\x01\0", 5);         // its LZW data
  return out + ";";
}

std::string tiff_strip(std::uint32_t width, std::uint32_t height, const std::string& strip, bool deflate) {
  struct Entry {
    unsigned tag, type;
    std::uint32_t value;
  };
  constexpr unsigned SHORT = 3, LONG = 4;
  constexpr std::uint32_t IFD_OFFSET = 8, ENTRIES = 9;
  // Strip data follows the directory directly: header 8 + entry count 2 + nine entries of 12 +
  // next-directory offset 4 = 122.
  const std::uint32_t strip_offset = IFD_OFFSET + 2 + ENTRIES * 12 + 4;
  // Entries are listed in ascending tag order.
  const Entry entries[ENTRIES] = {
      {256, LONG, width},  {257, LONG, height},         {258, SHORT, 8},
      {259, SHORT, deflate ? 8u : 1u},                  {262, SHORT, 1},  // BlackIsZero
      {273, LONG, strip_offset}, {277, SHORT, 1},       {278, LONG, height},
      {279, LONG, std::uint32_t(strip.size())},
  };
  std::string out("II*\0", 4);
  put32le(out, IFD_OFFSET);
  put16le(out, ENTRIES);
  for (const Entry& e : entries) {
    put16le(out, e.tag);
    put16le(out, e.type);
    // Every entry has a count of 1.
    put32le(out, 1);
    put32le(out, e.value);  // a SHORT sits in the first two bytes, little-endian
  }
  // A zero next-directory offset makes this the only directory.
  put32le(out, 0);
  return out + strip;
}

std::string deflated_zeros(std::uint64_t size) {
  // qCompress puts the uncompressed size in front of the zlib stream.
  return qCompress(QByteArray(qsizetype(size), '\0'), 9).mid(4).toStdString();
}

// The header declares width x height at 24 bits per pixel, but only pixel_bytes bytes follow the
// 54 bytes of headers (14 + 40).
std::string truncated_bmp(std::int32_t width, std::int32_t height, int pixel_bytes) {
  std::string out("BM");
  put32le(out, 0);  // file size: often wrong in the wild, so readers ignore it
  put32le(out, 0);
  put32le(out, 54);  // pixel data offset
  put32le(out, 40);  // BITMAPINFOHEADER
  put32le(out, std::uint32_t(width));
  put32le(out, std::uint32_t(height));
  put16le(out, 1);   // planes
  put16le(out, 24);  // bits per pixel
  for (int i = 0; i < 6; ++i) put32le(out, 0);  // uncompressed; sizes, resolution, palette
  return out + std::string(size_t(pixel_bytes), '\0');
}

namespace {

// Entropy-coded bits with 0xFF bytes stuffed, padded with ones at the end.
class JpegBits {
 public:
  // Shifts in the low count bits of value, most significant first, and flushes the byte once eight
  // bits are in.
  void put(unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = (byte_ << 1) | ((value >> i) & 1);
      if (++filled_ == 8) flush_byte();
    }
  }
  // Pads with one bits to a whole byte; with 3 bits pending, five ones are added. out_ is left
  // moved from.
  std::string finish() {
    while (filled_ != 0) put(1, 1);
    return std::move(out_);
  }

 private:
  void flush_byte() {
    out_ += char(byte_);
    // Each 0xFF data byte is followed by a zero byte, so it is not read as the start of a marker.
    if (byte_ == 0xFF) out_ += '\0';
    byte_ = 0;
    filled_ = 0;
  }
  std::string out_;
  unsigned byte_ = 0;
  int filled_ = 0;
};

}  // namespace

// One component of side x side whose every block is covered by end-of-band runs. The same scan
// header and data are then repeated scans times, so the file grows only by one scan's bytes per
// repeat.
std::string progressive_scan_bomb(int side, int scans) {
  std::string out("\xFF\xD8", 2);
  out += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  // AC table 0: the end-of-band runs EOB0 ... EOB14, each coded in 4 bits (code i for EOBi).
  std::string table{'\x10'};
  // Code counts per length: fifteen codes of length 4 and none of any other length.
  for (int length = 1; length <= 16; ++length) table += char(length == 4 ? 15 : 0);
  for (int r = 0; r <= 14; ++r) table += char(r << 4);
  out += segment(0xC4, table);
  std::string frame{'\x08'};
  put16be(frame, unsigned(side));
  put16be(frame, unsigned(side));
  frame += std::string("\x01\x01\x11\0", 4);  // one component, full resolution
  out += segment(0xC2, frame);
  // Counts 8 x 8 blocks, rounding each side up: side 100 gives 13 x 13 = 169.
  const std::uint64_t blocks = std::uint64_t((side + 7) / 8) * std::uint64_t((side + 7) / 8);
  JpegBits bits;
  for (std::uint64_t left = blocks; left > 0;) {
    // One run covers at most 32767 blocks, the most EOB14 can code; larger totals take several
    // runs.
    const std::uint64_t run = std::min<std::uint64_t>(left, 32767);
    int r = 0;
    while ((std::uint64_t(2) << r) <= run) ++r;
    bits.put(unsigned(r), 4);
    bits.put(unsigned(run - (std::uint64_t(1) << r)), r);
    left -= run;
  }
  const std::string data = bits.finish();
  // Spectral band 1..63, successive approximation Ah = 1, Al = 0.
  const std::string header = segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x10", 6));
  // Every repeat appends the same header and entropy data, so the size grows linearly with scans.
  for (int i = 0; i < scans; ++i) out += header + data;
  return out + "\xFF\xD9";
}

std::string png_chunk_bytes(const std::string& type, const std::string& data) {
  std::string out;
  put32be(out, std::uint32_t(data.size()));
  const std::string body = type + data;
  out += body;
  put32be(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return out;
}

std::string png_of_zeros(unsigned width, unsigned height, int colour_type, int bit_depth,
                         const std::string& chunks) {
  // Colour type 2 has three channels, 4 has two and 6 has four; any other type is counted as one.
  const int channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
  // Bytes per row are rounded up, plus one filter byte: width 3, one channel and depth 1 give 1 +
  // 1 = 2.
  const std::uint64_t row = (std::uint64_t(width) * channels * bit_depth + 7) / 8 + 1;
  std::uint64_t left = row * height;
  // Streamed, so that a picture of hundreds of megabytes is never held.
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) throw std::runtime_error("zlib");
  // The same 1 MiB block of zeros is fed again and again until the rows are covered.
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> buffer(1 << 16);
  std::string idat;
  int flush = Z_NO_FLUSH;
  do {
    const std::uint64_t take = std::min<std::uint64_t>(left, zeros.size());
    zs.next_in = const_cast<Bytef*>(zeros.data());
    zs.avail_in = uInt(take);
    left -= take;
    // Z_FINISH goes only with the last piece of input, which ends the outer loop once the stream
    // is closed.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = buffer.data();
      zs.avail_out = uInt(buffer.size());
      deflate(&zs, flush);
      idat.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  std::string header;
  put32be(header, width);
  put32be(header, height);
  header += char(bit_depth);
  header += char(colour_type);
  // Compression, filter and interlace bytes are all zero.
  header += std::string("\0\0\0", 3);
  // Extra chunks supplied by the caller go between IHDR and IDAT.
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk_bytes("IHDR", header) + chunks +
         png_chunk_bytes("IDAT", idat) + png_chunk_bytes("IEND", "");
}

std::string rle8_bmp(std::int32_t width, std::int32_t height) {
  std::string out("BM");
  put32le(out, 0);
  put32le(out, 0);
  // 62 = 14 file header + 40 info header + 8 palette bytes.
  put32le(out, 14 + 40 + 8);  // pixel data after a palette of two colours
  put32le(out, 40);
  put32le(out, std::uint32_t(width));
  put32le(out, std::uint32_t(height));
  put16le(out, 1);
  put16le(out, 8);
  put32le(out, 1);  // BI_RLE8
  put32le(out, 2);  // size of the data
  put32le(out, 0);
  put32le(out, 0);
  put32le(out, 2);  // colours used
  put32le(out, 0);
  // Two palette entries of four bytes each.
  out += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
  // The pixel data is only the two-byte end-of-bitmap code.
  return out + std::string("\0\x01", 2);  // end of bitmap
}

// The directory entry stores only declared_side & 0xFF, so 300 is written as 44.
std::string ico_wrapping_png(const std::string& png, int declared_side) {
  std::string out("\0\0\x01\0\x01\0", 6);  // reserved, type 1 (icon), one image
  out += char(declared_side & 0xFF);
  out += char(declared_side & 0xFF);
  out += std::string("\0\0\x01\0\x20\0", 6);  // no palette, one plane, 32 bits
  put32le(out, std::uint32_t(png.size()));
  // The PNG starts at offset 22: the 6-byte header plus one 16-byte directory entry.
  put32le(out, 6 + 16);
  return out + png;
}

}  // namespace tandrel::test
