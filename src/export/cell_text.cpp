/*
 * Turns any bytes into cell text and any path into a percent-encoded file URI. cell_text lets Qt
 * replace bytes that are not UTF-8, then walks the result byte by byte, so multi-byte characters
 * pass through unchanged except the two noncharacters it matches by their three-byte form.
 * file_uri works on the raw bytes and never decodes them.
 */
#include "export/cell_text.h"

#include <QString>

namespace tandrel {
namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `text` holds "_xHHHH_" at `at`, the sequence readers decode as one character.
bool escape_sequence_at(std::string_view text, std::size_t at) {
  // The length test comes first, so the seven index reads stay inside the text.
  if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') {
    return false;
  }
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!is_hex_digit(text[i])) return false;
  }
  return true;
}

void append_escape(std::string& out, unsigned code) {
  out += "_x";
  // Four upper-case hex digits, high nibble first: a carriage return (13) gives 0, 0, 0, D, so
  // "_x000D_".
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX_DIGITS[(code >> shift) & 0xF];
  out += '_';
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string cell_text(std::string_view bytes) {
  // Qt's decoder gives U+FFFD for every byte that is not UTF-8.
  const std::string text =
      QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n') {
      append_escape(out, c);
    } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
                static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      out += "\xEF\xBF\xBD";  // U+FFFE or U+FFFF
      i += 2;
    } else if (escape_sequence_at(text, i)) {
      // Only the leading underscore is replaced, and the following "xHHHH_" is copied on later
      // passes, so "_x0041_" becomes "_x005F_x0041_".
      out += "_x005F_";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string file_uri(std::string_view path, std::string_view current_folder) {
  std::string absolute;
  if (!path.starts_with('/')) {
    absolute.assign(current_folder);
    if (absolute.empty() || absolute.back() != '/') absolute += '/';
  }
  absolute.append(path);
  std::string uri = "file://";
  uri.reserve(uri.size() + absolute.size() * 3);
  for (const char byte : absolute) {
    const auto c = static_cast<unsigned char>(byte);
    if (is_unreserved(c) || c == '/') {
      uri += byte;
    } else {
      // Each byte of a multi-byte character is encoded separately: é (C3 A9) becomes "%C3%A9".
      uri += '%';
      uri += HEX_DIGITS[c >> 4];
      uri += HEX_DIGITS[c & 0xF];
    }
  }
  return uri;
}

}  // namespace tandrel
