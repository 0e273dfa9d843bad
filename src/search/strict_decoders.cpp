#include "search/strict_decoders.h"

#include "search/jis_tables.h"
#include "search/utf8_scan.h"

#include <cstdint>
#include <cstring>

namespace tandrel {
namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

static_assert(CODE_LOWERS_TO_ASCII >> 2 == TEXT_LOWERS_TO_ASCII);
static_assert(CODE_CAPITAL_SIGMA >> 2 == TEXT_CAPITAL_SIGMA);

DecodedText decode_utf8(char* input, std::size_t size) {
  const Utf8Scan scan = scan_utf8(input, size);
  return {input, scan.valid, scan.flags, scan.valid, scan.valid == size || scan.cut};
}

DecodedText decode_latin1(const char* input, std::size_t size, std::vector<char>& scratch) {
  if (scratch.size() < 2 * size + 8) scratch.resize(2 * size + 8);
  const auto* s = reinterpret_cast<const unsigned char*>(input);
  char* out = scratch.data();
  std::size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (!(word & HIGH_BITS)) {
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char c = s[i++];
    if (c < 0x80) {
      *out++ = char(c);
    } else {
      *out++ = char(0xC0 | (c >> 6));
      *out++ = char(0x80 | (c & 0x3F));
    }
  }
  return {scratch.data(), std::size_t(out - scratch.data()), 0, size, true};
}

DecodedText decode_with_table(const CodeTable& table, const char* input, std::size_t size,
                              std::vector<char>& scratch) {
  // Every character takes at most three bytes of UTF-8 per input byte, and the last one is
  // copied as four.
  if (scratch.size() < 3 * size + 8) scratch.resize(3 * size + 8);
  const auto* s = reinterpret_cast<const unsigned char*>(input);
  char* const begin = scratch.data();
  char* out = begin;
  std::uint8_t info = 0;
  std::size_t i = 0;
  bool valid = true;
  while (i < size) {
    const unsigned char c = s[i];
    if (c < 0x80 && i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (!(word & HIGH_BITS)) {  // ASCII is the same in every table
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
        continue;
      }
    }
    std::size_t length = 0;
    switch (table.lead[c]) {
      case CodeTable::Lead::Invalid: break;
      case CodeTable::Lead::Single: length = 1; break;
      case CodeTable::Lead::Double: length = 2; break;
      case CodeTable::Lead::Triple: length = 3; break;
    }
    if (length == 0) {
      valid = false;
      break;
    }
    if (i + length > size) break;  // cut off; the next block completes it
    const CodeEntry& entry =
        length == 1   ? table.single[c]
        : length == 2 ? table.double_byte[std::size_t(c) << 8 | s[i + 1]]
                      : table.triple_byte[std::size_t(s[i + 1]) << 8 | s[i + 2]];
    if (!(entry.info & CODE_LENGTH_MASK)) {
      valid = false;
      break;
    }
    std::memcpy(out, &entry, 4);
    out += entry.info & CODE_LENGTH_MASK;
    info |= entry.info;
    i += length;
  }
  const unsigned flags = unsigned(info & (CODE_LOWERS_TO_ASCII | CODE_CAPITAL_SIGMA)) >> 2;
  return {begin, std::size_t(out - begin), flags, i, valid};
}

}  // namespace

DecodedText decode_block(TextEncoding encoding, char* input, std::size_t size,
                         std::vector<char>& scratch) {
  switch (encoding) {
    case TextEncoding::Utf8: return decode_utf8(input, size);
    case TextEncoding::ShiftJis: return decode_with_table(shift_jis_table(), input, size, scratch);
    case TextEncoding::Cp932: return decode_with_table(cp932_table(), input, size, scratch);
    case TextEncoding::EucJp: return decode_with_table(euc_jp_table(), input, size, scratch);
    case TextEncoding::Latin1: return decode_latin1(input, size, scratch);
  }
  return {input, 0, 0, 0, false};
}

bool decode_strict(std::string_view bytes, TextEncoding encoding, std::string& utf8) {
  std::vector<char> input(bytes.begin(), bytes.end());
  std::vector<char> scratch;
  const DecodedText text = decode_block(encoding, input.data(), input.size(), scratch);
  utf8.append(text.data, text.size);
  return text.valid && text.consumed == bytes.size();
}

}  // namespace tandrel
