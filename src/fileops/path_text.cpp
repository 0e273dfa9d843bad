/*
 * Converts between file-system path bytes and Qt text in two ways. path_text and path_bytes go
 * through QFile's file-name codec, for display and for typed input. editable_name_text and
 * edited_name_bytes form a round trip: bytes outside well-formed UTF-8 travel as escape code units
 * and come back unchanged. utf8_sequence_length decides which bytes are decoded and which are
 * escaped.
 */
#include "fileops/path_text.h"

#include <QByteArray>
#include <QFile>

namespace tandrel {
namespace {

constexpr char16_t ESCAPE_BASE = 0xDC00;

// The length of the well-formed UTF-8 sequence at `at`, or 0 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Allowed range of the second byte, narrowed below for some lead bytes; later bytes always need
  // 0x80..0xBF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0, a second byte below 0xA0 would encode below U+0800, which is an overlong form.
    if (lead == 0xE0) low = 0xA0;
    // After 0xED, a second byte above 0x9F would encode a surrogate, U+D800..U+DFFF.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After 0xF0, a second byte below 0x90 would be overlong; after 0xF4, one above 0x8F would
    // exceed U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // 0x80..0xC1 and 0xF5..0xFF never begin a valid sequence; 0xC0 and 0xC1 could only start
    // overlong forms.
    return 0;
  }
  // A sequence cut off by the end of the name is invalid, so only its lead byte is escaped and the
  // bytes after it are judged on their own.
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

QString path_text(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string path_bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString editable_name_text(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) {
      // Only bytes 0x80..0xFF reach this point, because ASCII always has length 1. For example,
      // "a\xFFb" becomes 'a', U+DCFF, 'b'.
      text += QChar(char16_t(ESCAPE_BASE + static_cast<unsigned char>(bytes[at])));
      ++at;
      continue;
    }
    text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
    at += length;
  }
  return text;
}

std::string edited_name_bytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  qsizetype run_start = 0;
  // Converts the pending run of ordinary text, [run_start, end), to UTF-8 in one piece.
  const auto flush = [&](qsizetype end) {
    if (end > run_start) bytes += text.mid(run_start, end - run_start).toUtf8().toStdString();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text.at(i).unicode();
    // Exactly the range editable_name_text produces; U+DC00..U+DC7F stays in the run as ordinary
    // text.
    if (unit >= ESCAPE_BASE + 0x80 && unit <= ESCAPE_BASE + 0xFF) {
      flush(i);
      bytes += static_cast<char>(unit - ESCAPE_BASE);
      run_start = i + 1;
    }
  }
  flush(text.size());
  return bytes;
}

}  // namespace tandrel
