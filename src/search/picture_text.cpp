/*
 * Pulls the words a PNG, JPEG or WebP picture carries in its metadata (text chunks, comments, EXIF
 * fields, XMP packets) out of the picture's bytes. read_picture_text picks the format by signature
 * and hands the bytes to a Reader, which walks the format's chunks or segments and sends any EXIF
 * block through read_tiff and read_ifd. Each found text goes through Reader::add, which spends one
 * shared byte budget; every chunk, segment and EXIF entry also spends a part count, and running
 * out of either ends the walk quietly with what was found. Structural damage throws Damaged, which
 * read_picture_text turns into an empty result. picture_description chooses one field by a fixed
 * order of names and trims it to a number of characters, and png_text_before_image looks up one
 * key among the PNG chunks ahead of the image data without inflating anything.
 */
#include "search/picture_text.h"

#include "search/strict_decoders.h"
#include "search/text_case.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

namespace tandrel {
namespace {

constexpr std::string_view PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// Thrown inside the reader for a damaged structure; caught by read_picture_text.
struct Damaged {};

// Reads `bytes` bytes from `at`, most significant first, with no bounds check: bytes 00 00 01 0A
// read as 4 give 266.
std::uint32_t big_endian(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
  return v;
}

// Least significant byte first: bytes 0A 01 read as 2 give 0x010A.
std::uint32_t little_endian(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
  return v;
}

// Each byte is the code point of the same value, so bytes from 0x80 up take two UTF-8 bytes: 0xE9
// becomes C3 A9.
void append_latin1(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    const auto u = std::uint8_t(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    }
  }
}

// Encodes by range with no check for surrogates or values above U+10FFFF; the callers here filter
// those first. U+20AC becomes E2 82 AC.
void append_code_point(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// A lone surrogate becomes U+FFFD; an odd last byte is dropped.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian_order) {
  std::string out;
  // Integer division drops an odd last byte.
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    return char16_t(big_endian_order ? big_endian(bytes, 2 * i, 2) : little_endian(bytes, 2 * i, 2));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      append_code_point(0x10000 + ((char32_t(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00), out);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_code_point(0xFFFD, out);
    } else {
      append_code_point(u, out);
    }
  }
  return out;
}

// UTF-8 when the bytes are UTF-8, Latin-1 otherwise (older writers of EXIF's ASCII fields).
std::string utf8_or_latin1(std::string_view bytes) {
  // The whole text must be valid for UTF-8 to be kept; a single bad byte turns every byte into
  // Latin-1, so the two are never mixed.
  if (valid_utf8_prefix(bytes) == bytes.size()) return std::string(bytes);
  std::string out;
  append_latin1(bytes, out);
  return out;
}

// Strips trailing NULs and trailing spaces alike, the padding of fixed-length fields.
std::string_view without_trailing_nuls(std::string_view s) {
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// JIS X 0208 text, either as ISO-2022-JP with its escape sequences or as bare two-byte codes,
// read through the EUC-JP table (a JIS code plus 0x80 in each byte).
std::string jis_to_utf8(std::string_view bytes) {
  std::string euc;
  // Without any ESC byte the text is read as bare two-byte codes from its start; with one, it
  // starts in single-byte mode until an escape selects the double-byte set.
  const bool escaped = bytes.find('\x1b') != std::string_view::npos;
  bool double_byte = !escaped;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = std::uint8_t(bytes[i]);
    // An escape needs both of its following bytes; an unknown escape ends the conversion, and what
    // was gathered so far is decoded.
    if (c == 0x1b && i + 2 < bytes.size()) {
      const std::string_view escape = bytes.substr(i + 1, 2);
      if (escape == "$@" || escape == "$B") double_byte = true;
      else if (escape == "(B" || escape == "(J") double_byte = false;
      else break;
      i += 3;
      continue;
    }
    // Each byte of a JIS pair gets its high bit set: JIS 30 21 becomes EUC-JP B0 A1.
    if (double_byte && c >= 0x21 && c <= 0x7e && i + 1 < bytes.size()) {
      euc += char(c | 0x80);
      euc += char(std::uint8_t(bytes[i + 1]) | 0x80);
      i += 2;
      continue;
    }
    if (c >= 0x80) break;  // not JIS
    euc += char(c);
    ++i;
  }
  std::string utf8;
  // If the gathered bytes are not valid EUC-JP, the raw bytes are kept as Latin-1 so the field
  // still yields text.
  if (!decode_strict(euc, TextEncoding::EucJp, utf8)) {
    utf8.clear();
    append_latin1(bytes, utf8);
  }
  return utf8;
}

// One Reader serves one picture: it gathers the fields, holds the text budget and the part count,
// and keeps the state of the TIFF block being read.
class Reader {
 public:
  PictureText result;

  void add(std::string name, std::string text) {
    if (text.empty() || budget_spent()) return;
    if (text.size() > text_left_) {
      // Backs up over continuation bytes so the cut falls on a character start; text[keep] exists
      // because the text is longer than keep. With 3 bytes left, "aé€" (61 C3 A9 E2…) keeps "aé".
      std::size_t keep = text_left_;
      while (keep > 0 && (std::uint8_t(text[keep]) & 0xC0) == 0x80) --keep;  // whole characters
      text.resize(keep);
      result.cut = true;
    }
    text_left_ -= text.size();
    result.fields.push_back({std::move(name), std::move(text)});
  }

  bool budget_spent() const { return text_left_ == 0; }

  // Counts one chunk, segment or EXIF entry; false when the budget is spent.
  bool count_part() { return ++parts_ <= MAX_PICTURE_CHUNKS; }

  std::string inflate_chunk(std::string_view compressed) {
    std::string out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw Damaged{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(std::min<std::size_t>(compressed.size(), UINT32_MAX));
    // Output never exceeds the budget that add() could still keep, so a small compressed chunk
    // cannot inflate into more than is used.
    const std::size_t limit = std::min(MAX_INFLATED_CHUNK_BYTES, text_left_);
    int status = Z_OK;
    while (out.size() < limit) {
      const std::size_t before = out.size();
      const std::size_t room = std::min<std::size_t>(limit - before, 1 << 16);
      out.resize(before + room);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
      stream.avail_out = uInt(room);
      status = inflate(&stream, Z_NO_FLUSH);
      // Shrinks the string to what inflate actually wrote this round.
      out.resize(before + room - stream.avail_out);
      if (status == Z_STREAM_END) break;
      if (status != Z_OK) {
        inflateEnd(&stream);
        throw Damaged{};
      }
      // No input left while output room remains means the compressed data stops before its end.
      if (stream.avail_in == 0 && stream.avail_out != 0) {
        inflateEnd(&stream);
        throw Damaged{};  // the stream ends before its end
      }
    }
    // Stopping at the limit keeps the text but marks the result as cut.
    if (status != Z_STREAM_END) result.cut = true;
    inflateEnd(&stream);
    return out;
  }

  void read_png(std::string_view png) {
    // Each PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, 12 + length
    // bytes in all; the CRC is not checked.
    std::size_t pos = PNG_SIGNATURE.size();
    while (!budget_spent()) {
      if (pos == png.size()) throw Damaged{};  // no IEND
      if (png.size() - pos < 12) throw Damaged{};
      if (!count_part()) return;
      const std::uint32_t length = big_endian(png, pos, 4);
      const std::string_view type = png.substr(pos + 4, 4);
      // Written as a subtraction from what remains, which the check above keeps at 12 or more, so
      // the length cannot overflow the sum.
      if (length > png.size() - pos - 12) throw Damaged{};
      const std::string_view data = png.substr(pos + 8, length);
      if (type == "IEND") return;
      read_png_chunk(type, data);
      pos += 12 + std::size_t(length);
    }
  }

  void read_png_chunk(std::string_view type, std::string_view data) {
    if (type == "eXIf") {
      read_tiff(data);
      return;
    }
    if (type != "tEXt" && type != "zTXt" && type != "iTXt") return;
    const std::size_t nul = data.find('\0');
    // A text chunk's keyword is 1 to 79 bytes followed by a NUL.
    if (nul == std::string_view::npos || nul == 0 || nul > 79) throw Damaged{};
    std::string key(data.substr(0, nul));
    const std::string_view rest = data.substr(nul + 1);
    if (type == "tEXt") {
      std::string text;
      append_latin1(rest, text);
      add(std::move(key), std::move(text));
    } else if (type == "zTXt") {
      // A compression method byte other than 0 counts as damage.
      if (rest.empty() || rest[0] != 0) throw Damaged{};
      std::string text;
      append_latin1(inflate_chunk(rest.substr(1)), text);
      add(std::move(key), std::move(text));
    } else {
      if (rest.size() < 2) throw Damaged{};
      // iTXt: compression flag, method, then the language tag and the translated keyword, each
      // ending in a NUL, from offset 2.
      const bool compressed = rest[0] != 0;
      if (compressed && rest[1] != 0) throw Damaged{};
      const std::size_t language_end = rest.find('\0', 2);
      if (language_end == std::string_view::npos) throw Damaged{};
      const std::size_t translated_end = rest.find('\0', language_end + 1);
      if (translated_end == std::string_view::npos) throw Damaged{};
      const std::string_view body = rest.substr(translated_end + 1);
      // The inflated string is a temporary that lives until the end of this statement, long enough
      // for utf8_or_latin1 to copy it.
      std::string text = utf8_or_latin1(compressed ? std::string_view(inflate_chunk(body))
                                                   : body);
      // Renamed so picture_description finds it under "XMP".
      if (key == "XML:com.adobe.xmp") key = "XMP";
      add(std::move(key), std::move(text));
    }
  }

  void read_jpeg(std::string_view jpeg) {
    // Starts after the FF D8 start-of-image marker that picture_format checked.
    std::size_t pos = 2;
    while (!budget_spent()) {
      if (pos + 2 > jpeg.size()) throw Damaged{};
      if (std::uint8_t(jpeg[pos]) != 0xFF) throw Damaged{};
      const auto marker = std::uint8_t(jpeg[pos + 1]);
      // A run of FF bytes is padding: each is skipped singly until a marker byte follows.
      if (marker == 0xFF) {  // fill byte
        ++pos;
        continue;
      }
      if (!count_part()) return;
      // Start of scan or end of image: the metadata segments all come before.
      if (marker == 0xDA || marker == 0xD9) return;
      // RST0 to RST7 and TEM have no length field.
      if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
        pos += 2;
        continue;
      }
      if (pos + 4 > jpeg.size()) throw Damaged{};
      const std::uint32_t length = big_endian(jpeg, pos + 2, 2);
      // The length counts its own two bytes, so the data is length - 2 bytes after marker and
      // length.
      if (length < 2 || length > jpeg.size() - pos - 2) throw Damaged{};
      const std::string_view data = jpeg.substr(pos + 4, length - 2);
      if (marker == 0xE1) read_app1(data);
      if (marker == 0xFE) add("Comment", utf8_or_latin1(without_trailing_nuls(data)));
      pos += 2 + std::size_t(length);
    }
  }

  void read_app1(std::string_view data) {
    // Explicit lengths keep the embedded NULs as part of each signature.
    static constexpr std::string_view EXIF("Exif\0\0", 6);
    static constexpr std::string_view XMP("http://ns.adobe.com/xap/1.0/\0", 29);
    static constexpr std::string_view EXTENDED_XMP("http://ns.adobe.com/xmp/extension/\0", 35);
    if (data.substr(0, EXIF.size()) == EXIF) {
      read_tiff(data.substr(EXIF.size()));
    } else if (data.substr(0, XMP.size()) == XMP) {
      add("XMP", utf8_or_latin1(data.substr(XMP.size())));
    } else if (data.substr(0, EXTENDED_XMP.size()) == EXTENDED_XMP) {
      // A GUID and two lengths, then a part of the packet.
      if (data.size() >= EXTENDED_XMP.size() + 40) {
        // Each extended part is added as a field of its own; the parts are not joined into one
        // packet.
        add("XMP", utf8_or_latin1(data.substr(EXTENDED_XMP.size() + 40)));
      }
    }
  }

  void read_webp(std::string_view webp) {
    // The RIFF size counts the bytes after its first 8; clamping to the buffer keeps a truncated
    // file in bounds.
    const std::size_t riff_end = std::min<std::size_t>(webp.size(), 8 + std::size_t(little_endian(webp, 4, 4)));
    // After "RIFF", the size and "WEBP".
    std::size_t pos = 12;
    while (!budget_spent() && pos < riff_end) {
      if (riff_end - pos < 8) throw Damaged{};
      if (!count_part()) return;
      const std::string_view type = webp.substr(pos, 4);
      const std::uint32_t length = little_endian(webp, pos + 4, 4);
      if (length > riff_end - pos - 8) throw Damaged{};
      const std::string_view data = webp.substr(pos + 8, length);
      if (type == "EXIF") {
        static constexpr std::string_view EXIF("Exif\0\0", 6);
        // The chunk's data is accepted with or without the six-byte Exif header.
        read_tiff(data.substr(0, EXIF.size()) == EXIF ? data.substr(EXIF.size()) : data);
      } else if (type == "XMP ") {
        add("XMP", utf8_or_latin1(data));
      }
      // Chunks are padded to an even length: a length of 5 puts the next chunk at pos + 8 + 5 + 1.
      pos += 8 + std::size_t(length) + (length & 1);
    }
  }

  // EXIF: a TIFF header, IFD0 with the descriptive fields and the pointer to the Exif IFD with
  // UserComment.
  void read_tiff(std::string_view tiff) {
    // Byte-order mark, the number 42 and the offset of IFD0 take 8 bytes.
    if (tiff.size() < 8) throw Damaged{};
    if (tiff.substr(0, 4) == std::string_view("II*\0", 4)) {
      big_endian_ = false;
    } else if (tiff.substr(0, 4) == std::string_view("MM\0*", 4)) {
      big_endian_ = true;
    } else {
      throw Damaged{};
    }
    // tiff_ and big_endian_ belong to the block being read; a later EXIF block replaces them, and
    // visited_ starts empty for each block.
    tiff_ = tiff;
    visited_.clear();
    read_ifd(number(4, 4), true);
  }

  std::uint32_t number(std::size_t at, int bytes) const {
    // An offset or size past the block is damage, checked without adding to `at`.
    if (at > tiff_.size() || tiff_.size() - at < std::size_t(bytes)) throw Damaged{};
    return big_endian_ ? big_endian(tiff_, at, bytes) : little_endian(tiff_, at, bytes);
  }

  void read_ifd(std::uint32_t offset, bool first) {
    // Each IFD offset may be entered once per block; seeing one again means the links loop.
    if (!visited_.insert(offset).second) throw Damaged{};  // a loop
    const std::uint32_t count = number(offset, 2);
    for (std::uint32_t i = 0; i < count && !budget_spent(); ++i) {
      if (!count_part()) return;
      // Entries are 12 bytes after the 2-byte count: entry 3 starts at offset + 2 + 36.
      const std::size_t entry = std::size_t(offset) + 2 + 12 * std::size_t(i);
      const std::uint32_t tag = number(entry, 2);
      const std::uint32_t type = number(entry + 2, 2);
      const std::uint32_t items = number(entry + 4, 4);
      // The Exif IFD pointer is followed only from IFD0, and the next-IFD link after the entries
      // is never read, so only IFD0 and the Exif IFD are seen.
      if (first && tag == 0x8769) {
        read_ifd(number(entry + 8, 4), false);
        continue;
      }
      const char* name = field_name(tag, first);
      if (!name) continue;
      // ASCII, BYTE and UNDEFINED are one byte an item; other types are not text.
      if (type != 1 && type != 2 && type != 7) continue;
      std::string_view value;
      if (items <= 4) {
        // Up to 4 bytes sit in the entry's value field itself; the min keeps substr from throwing,
        // and a value cut short fails the size check below.
        value = tiff_.substr(std::min(entry + 8, tiff_.size()), items);
      } else {
        const std::uint32_t at = number(entry + 8, 4);
        // Larger values lie at the offset stored in the value field.
        if (at > tiff_.size() || tiff_.size() - at < items) throw Damaged{};
        value = tiff_.substr(at, items);
      }
      if (value.size() != items) throw Damaged{};
      add(name, field_text(tag, value));
    }
  }

  static const char* field_name(std::uint32_t tag, bool first) {
    // In the Exif IFD only UserComment is taken.
    if (!first) return tag == 0x9286 ? "UserComment" : nullptr;
    switch (tag) {
      case 0x010E: return "ImageDescription";
      case 0x013B: return "Artist";
      case 0x8298: return "Copyright";
      case 0x9C9B: return "XPTitle";
      case 0x9C9C: return "XPComment";
      case 0x9C9E: return "XPKeywords";
      case 0x9C9F: return "XPSubject";
      default: return nullptr;
    }
  }

  std::string field_text(std::uint32_t tag, std::string_view value) const {
    // These tags hold little-endian UTF-16 whatever the block's byte order.
    if (tag >= 0x9C9B && tag <= 0x9C9F) {
      std::string text = utf16_to_utf8(value, false);
      return std::string(without_trailing_nuls(text));
    }
    if (tag != 0x9286) return utf8_or_latin1(without_trailing_nuls(value));
    // UserComment: an 8-byte character code, then the text.
    if (value.size() < 8) return {};
    const std::string_view code = value.substr(0, 8);
    std::string_view body = value.substr(8);
    if (code == std::string_view("UNICODE\0", 8)) {
      // The block's byte order is the default; a byte-order mark overrides it, FE FF meaning
      // big-endian.
      bool order = big_endian_;
      if (body.size() >= 2 && (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF")) {
        order = body[0] == '\xFE';
        body.remove_prefix(2);
      }
      const std::string text = utf16_to_utf8(body, order);
      return std::string(without_trailing_nuls(text));
    }
    body = without_trailing_nuls(body);
    if (code == std::string_view("JIS\0\0\0\0\0", 8)) return jis_to_utf8(body);
    // ASCII, and the undefined code of all zeros, which writers fill with UTF-8.
    return utf8_or_latin1(body);
  }

 private:
  // One budget shared by every field of the picture.
  std::size_t text_left_ = MAX_PICTURE_TEXT_BYTES;
  std::size_t parts_ = 0;
  std::string_view tiff_;
  bool big_endian_ = false;
  std::set<std::uint32_t> visited_;
};

std::string xml_unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t end = s.find(';', i);
    // An entity must end in ';' within 10 bytes of the '&'; otherwise the '&' stays as it is.
    if (end == std::string_view::npos || end - i > 10) {
      out += s[i];
      continue;
    }
    const std::string_view name = s.substr(i + 1, end - i - 1);
    char32_t cp = 0;
    if (name == "amp") cp = '&';
    else if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      try {
        // stoul throws on missing digits or overflow; that and "&#0;" leave cp at 0, so the text
        // stays literal.
        cp = char32_t(std::stoul(std::string(name.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10));
      } catch (...) {
        cp = 0;
      }
      // Values beyond Unicode and surrogates are kept literal too.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0;
    }
    if (cp == 0) {
      out += s[i];
      continue;
    }
    append_code_point(cp, out);
    // Moves to the ';'; the loop's increment steps past it.
    i = end;
  }
  return out;
}

// The first language alternative of dc:description in an XMP packet.
std::optional<std::string> xmp_description(std::string_view xmp) {
  const std::size_t start = xmp.find("<dc:description");
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = xmp.find("</dc:description>", start);
  // Without a closing tag the rest of the packet is searched.
  const std::string_view element = xmp.substr(start, end == std::string_view::npos ? xmp.npos : end - start);
  const std::size_t item = element.find("<rdf:li");
  if (item == std::string_view::npos) return std::nullopt;
  const std::size_t open_end = element.find('>', item);
  if (open_end == std::string_view::npos) return std::nullopt;
  const std::size_t close = element.find("</rdf:li>", open_end);
  if (close == std::string_view::npos) return std::nullopt;
  // Text between the first rdf:li's '>' and its closing tag, with any markup inside it kept.
  return xml_unescaped(element.substr(open_end + 1, close - open_end - 1));
}

bool is_blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

PictureFormat picture_format(std::string_view bytes) {
  if (bytes.substr(0, PNG_SIGNATURE.size()) == PNG_SIGNATURE) return PictureFormat::Png;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return PictureFormat::Jpeg;
  // Only the RIFF and WEBP tags are compared; the size between them is read later by read_webp.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
    return PictureFormat::Webp;
  }
  return PictureFormat::None;
}

// Damaged and bad_alloc discard any fields already found; other exceptions pass to the caller.
PictureText read_picture_text(std::string_view bytes) {
  Reader reader;
  try {
    switch (picture_format(bytes)) {
      case PictureFormat::Png: reader.read_png(bytes); break;
      case PictureFormat::Jpeg: reader.read_jpeg(bytes); break;
      case PictureFormat::Webp: reader.read_webp(bytes); break;
      case PictureFormat::None: break;
    }
  } catch (const Damaged&) {
    return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  // A result may be partial, with cut set when a budget stopped the reading.
  return std::move(reader.result);
}

bool picture_text_contains(const PictureText& text, const std::string& keyword_lower) {
  for (const PictureTextField& field : text.fields) {
    // Each field is lower-cased and searched on its own, so a keyword split across two fields is
    // not found.
    if (to_lower_utf8(field.text).find(keyword_lower) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> picture_description(const PictureText& text, std::size_t max_chars) {
  std::optional<std::string> found;
  // Names are tried in this order, and within a name the fields in the order found; an XMP field
  // without dc:description is skipped.
  for (const std::string_view name :
       {"parameters", "prompt", "Description", "Comment", "UserComment", "XMP"}) {
    for (const PictureTextField& field : text.fields) {
      if (field.name != name) continue;
      std::optional<std::string> candidate =
          name == "XMP" ? xmp_description(field.text) : std::optional<std::string>(field.text);
      if (candidate && !is_blank(*candidate)) {
        found = std::move(candidate);
        break;
      }
    }
    if (found) break;
  }
  if (!found) return std::nullopt;
  // The chosen text is not blank, so a non-space character exists.
  const std::size_t first = found->find_first_not_of(" \t\r\n");
  std::string& s = *found;
  s.erase(0, first);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((std::uint8_t(s[i]) & 0xC0) == 0x80) continue;
    // Cuts at the first byte of character max_chars + 1: with 2 and "héllo", 'l' at byte 3 is the
    // third character, leaving "hé".
    if (chars++ == max_chars) {
      s.resize(i);
      break;
    }
  }
  return found;
}

// Returns the raw bytes of the first tEXt or uncompressed iTXt with this key met before IDAT or
// IEND; zTXt and compressed iTXt chunks are passed over.
std::optional<std::string> png_text_before_image(std::string_view png, std::string_view key) {
  if (png.substr(0, PNG_SIGNATURE.size()) != PNG_SIGNATURE) return std::nullopt;
  std::size_t pos = PNG_SIGNATURE.size();
  while (pos + 8 <= png.size()) {
    const std::uint32_t length = big_endian(png, pos, 4);
    const std::string_view type = png.substr(pos + 4, 4);
    if (length > png.size() - pos - 12) return std::nullopt;
    const std::string_view data = png.substr(pos + 8, length);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    const std::size_t nul = data.find('\0');
    if (nul != std::string_view::npos && data.substr(0, nul) == key) {
      if (type == "tEXt") return std::string(data.substr(nul + 1));
      // The byte after the keyword's NUL is the compression flag, which must be 0; the language
      // tag starts after the method byte.
      if (type == "iTXt" && nul + 2 < data.size() && data[nul + 1] == '\0') {
        // compression flag 0, method, then language and translated keyword, each NUL-ended
        const std::size_t language_end = data.find('\0', nul + 3);
        if (language_end == std::string_view::npos) return std::nullopt;
        const std::size_t translated_end = data.find('\0', language_end + 1);
        if (translated_end == std::string_view::npos) return std::nullopt;
        return std::string(data.substr(translated_end + 1));
      }
    }
    pos += 12 + length;
  }
  return std::nullopt;
}

}  // namespace tandrel
