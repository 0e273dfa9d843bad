#include "thumbs/png_text.h"

#include <cstdint>

namespace tandrel {
namespace {

uint32_t big_endian32(std::string_view bytes, size_t pos) {
  return (uint32_t(uint8_t(bytes[pos])) << 24) | (uint32_t(uint8_t(bytes[pos + 1])) << 16) |
         (uint32_t(uint8_t(bytes[pos + 2])) << 8) | uint32_t(uint8_t(bytes[pos + 3]));
}

}  // namespace

std::optional<std::string> png_text(std::string_view png, std::string_view key) {
  static constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1a\n", 8);
  if (png.substr(0, 8) != SIGNATURE) return std::nullopt;
  size_t pos = 8;
  while (pos + 8 <= png.size()) {
    const uint32_t length = big_endian32(png, pos);
    const std::string_view type = png.substr(pos + 4, 4);
    if (length > png.size() - pos - 12) return std::nullopt;
    const std::string_view data = png.substr(pos + 8, length);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    const size_t nul = data.find('\0');
    if (nul != std::string_view::npos && data.substr(0, nul) == key) {
      if (type == "tEXt") return std::string(data.substr(nul + 1));
      if (type == "iTXt" && nul + 2 < data.size() && data[nul + 1] == '\0') {
        // compression flag 0, method, then language and translated keyword, each NUL-ended
        const size_t language_end = data.find('\0', nul + 3);
        if (language_end == std::string_view::npos) return std::nullopt;
        const size_t translated_end = data.find('\0', language_end + 1);
        if (translated_end == std::string_view::npos) return std::nullopt;
        return std::string(data.substr(translated_end + 1));
      }
    }
    pos += 12 + length;
  }
  return std::nullopt;
}

}  // namespace tandrel
