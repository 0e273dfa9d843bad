#include "thumbs/bomb_fixtures.h"

#include <QByteArray>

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

void put32le(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += char((v >> shift) & 0xFF);
}

// A marker segment: marker, length (which counts itself), body.
std::string segment(unsigned char marker, const std::string& body) {
  std::string out{'\xFF', char(marker)};
  put16be(out, unsigned(body.size() + 2));
  return out + body;
}

// One code of length 1 for symbol 0: zero bits decode as "no DC change" and "end of block".
std::string huffman_table(unsigned char class_and_id) {
  std::string table{char(class_and_id), '\x01'};
  table += std::string(15, '\0');
  table += '\0';
  return table;
}

std::string scan(const std::string& components, int spectral_start, int spectral_end) {
  std::string body{char(components.size() / 2)};
  body += components;
  body += char(spectral_start);
  body += char(spectral_end);
  body += '\0';
  return segment(0xDA, body) + std::string(8, '\0');
}

}  // namespace

std::string jpeg_bomb(int width, int height, JpegCoding coding, bool subsampled) {
  std::string out("\xFF\xD8", 2);
  out += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  const bool huffman = coding == JpegCoding::Baseline || coding == JpegCoding::Progressive;
  const bool progressive = coding == JpegCoding::Progressive || coding == JpegCoding::ArithmeticProgressive;
  if (huffman) out += segment(0xC4, huffman_table(0x00) + huffman_table(0x10));
  std::string frame{'\x08'};
  put16be(frame, unsigned(height));
  put16be(frame, unsigned(width));
  frame += '\x03';
  frame += std::string{'\x01', subsampled ? '\x22' : '\x11', '\0'};
  frame += std::string{'\x02', '\x11', '\0', '\x03', '\x11', '\0'};
  out += segment(static_cast<unsigned char>(coding), frame);
  const std::string all_components("\x01\x00\x02\x00\x03\x00", 6);
  out += scan(all_components, 0, progressive ? 0 : 63);
  if (progressive) out += scan(std::string("\x01\x00", 2), 1, 63);
  return out + "\xFF\xD9";
}

std::string gif_screen_bomb(int width, int height) {
  std::string out("GIF89a");
  put16le(out, unsigned(width));
  put16le(out, unsigned(height));
  out += std::string("\x80\0\0", 3);                   // a global table of two colours
  out += std::string("\0\0\0\xFF\xFF\xFF", 6);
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
  const std::uint32_t strip_offset = IFD_OFFSET + 2 + ENTRIES * 12 + 4;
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
    put32le(out, 1);
    put32le(out, e.value);  // a SHORT sits in the first two bytes, little-endian
  }
  put32le(out, 0);
  return out + strip;
}

std::string deflated_zeros(std::uint64_t size) {
  // qCompress puts the uncompressed size in front of the zlib stream.
  return qCompress(QByteArray(qsizetype(size), '\0'), 9).mid(4).toStdString();
}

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

}  // namespace tandrel::test
