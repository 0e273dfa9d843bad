/*
 * Builds PNG test files carrying text. Qt encodes a one-colour image, and a tEXt or iTXt chunk
 * framed by chunk() is spliced in right after the IHDR chunk. prompt_text makes filler text of an
 * exact length.
 */
#include "support/picture_words.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <zlib.h>

#include <cstdint>

namespace tandrel::testing {
namespace {

// Writes most significant byte first, the order PNG uses for lengths and CRCs.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string chunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  // The CRC covers type and data but not the length.
  const auto crc = std::uint32_t(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size())));
  return be32(std::uint32_t(data.size())) + typed + be32(crc);
}

// A PNG of `size` in one colour with `text_chunk` after its header.
std::string png_with_chunk(QSize size, QColor colour, const std::string& text_chunk) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const std::string png = encoded.toStdString();
  // Signature (8) and the IHDR chunk (25) come first.
  constexpr std::size_t AFTER_HEADER = 8 + 25;
  // This relies on Qt writing IHDR first with 13 data bytes: 4 length + 4 type + 13 + 4 CRC = 25.
  // The inserted chunk lands before any image data.
  return png.substr(0, AFTER_HEADER) + text_chunk + png.substr(AFTER_HEADER);
}

}  // namespace

std::string png_with_text(QSize size, const std::string& key, const std::string& latin1_text,
                          QColor colour) {
  // The single NUL separates the keyword from the text.
  return png_with_chunk(size, colour, chunk("tEXt", key + std::string(1, '\0') + latin1_text));
}

std::string png_with_utf8_text(QSize size, const std::string& key, const std::string& utf8_text,
                               QColor colour) {
  // Keyword, no compression (flag and method), no language tag, no translated keyword.
  const std::string nul(1, '\0');
  return png_with_chunk(size, colour, chunk("iTXt", key + nul + nul + nul + nul + nul + utf8_text));
}

std::string prompt_text(std::size_t count) {
  std::string text;
  // Appends numbered words until there are at least count bytes, then cuts. For example, count 10
  // gives "word0, wor".
  for (std::size_t i = 0; text.size() < count; ++i)
    text += "word" + std::to_string(i) + ", ";
  text.resize(count);
  return text;
}

}  // namespace tandrel::testing
