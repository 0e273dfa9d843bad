/*
 * Decodes one block of UTF-8, Shift_JIS, CP932, EUC-JP or Latin-1 into UTF-8, optionally
 * lower-casing ASCII on the way. UTF-8 is validated in place, while the other encodings write into
 * the caller's scratch buffer, the table encodings through lookups whose entries hold the UTF-8
 * bytes and their length. Each decoder reports the input bytes its text covers and whether it
 * stopped at an undefined sequence or at a cut-off character the caller carries forward.
 */
#include "search/strict_decoders.h"

#include "search/jis_tables.h"
#include "search/utf8_scan.h"

#include <cstdint>
#include <cstring>

namespace tandrel {
namespace {

// A word ANDed with this is zero only when all eight bytes are below 0x80.
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

static_assert(CODE_LOWERS_TO_ASCII >> 2 == TEXT_LOWERS_TO_ASCII);

DecodedText decode_utf8(char* input, std::size_t size, bool lower_ascii) {
  const Utf8Scan scan =
      lower_ascii ? scan_utf8_lowering_ascii(input, size) : scan_utf8(input, size);
  // The valid prefix is both the text and the consumed count; the block only counts as failed when
  // the scan stopped early without reporting a cut-off character.
  return {input, scan.valid, scan.flags, scan.valid, scan.valid == size || scan.cut};
}

template <bool LOWER_ASCII>
DecodedText decode_latin1(const char* input, std::size_t size, ScratchBuffer& scratch) {
  char* const begin = scratch.reserve(2 * size + 8);
  const auto* s = reinterpret_cast<const unsigned char*>(input);
  char* out = begin;
  std::size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (!(word & HIGH_BITS)) {
        if constexpr (LOWER_ASCII) word = lower_ascii_word(word);
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
        continue;
      }
    }
    // Bytes from 0x80 up become two UTF-8 bytes, e.g. 0xE9 gives 0xC3 0xA9, so 2 * size bytes
    // always suffice.
    const unsigned char c = s[i++];
    if (c < 0x80) {
      *out++ = LOWER_ASCII ? lower_ascii_char(char(c)) : char(c);
    } else {
      *out++ = char(0xC0 | (c >> 6));
      *out++ = char(0x80 | (c & 0x3F));
    }
  }
  // Every byte is defined, so the whole input is consumed and the text is always valid.
  return {begin, std::size_t(out - begin), LOWER_ASCII ? TEXT_ASCII_LOWERED : 0, size, true};
}

template <bool LOWER_ASCII>
DecodedText decode_with_table(const CodeTable& table, const char* input, std::size_t size,
                              ScratchBuffer& scratch) {
  // Every character takes at most three bytes of UTF-8 per input byte, and the last one is
  // copied as four.
  char* const begin = scratch.reserve(3 * size + 8);
  const auto* const s = reinterpret_cast<const unsigned char*>(input);
  // Locals, so that the stores through `out` cannot make the compiler reload the tables.
  const CodeTable::Lead* const lead = table.lead.data();
  const CodeEntry* const single = table.single.data();
  const CodeEntry* const double_byte = table.double_byte.data();
  const CodeEntry* const triple_byte = table.triple_byte.data();
  char* out = begin;
  std::uint8_t info = 0;
  std::size_t i = 0;
  bool valid = true;
  while (i < size) {
    const unsigned char c = s[i];
    // Two-byte characters first, the bulk of Japanese text: the table holds entries only for
    // lead bytes of two-byte characters.
    if (c >= 0x80 && i + 2 <= size) {
      // The index is the second byte times 256 plus the lead byte; a nonzero length marks a
      // defined pair, which is copied as four bytes while only its length advances `out`.
      const CodeEntry entry = double_byte[std::size_t(s[i + 1]) << 8 | c];
      if (entry.info & CODE_LENGTH_MASK) {
        std::memcpy(out, &entry, 4);
        out += entry.info & CODE_LENGTH_MASK;
        info |= entry.info;
        i += 2;
        continue;
      }
    }
    const CodeTable::Lead kind = lead[c];
    if (kind == CodeTable::Lead::Double) {
      // A lead byte whose second byte lies past the block keeps `valid` true, so the caller
      // carries it over; a present but undefined pair fails.
      if (i + 2 > size) break;  // cut off; the next block completes it
      valid = false;            // a pair the table does not hold
      break;
    }
    if (c < 0x80) {
      if (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (!(word & HIGH_BITS)) {  // ASCII is the same in every table
          if constexpr (LOWER_ASCII) word = lower_ascii_word(word);
          std::memcpy(out, &word, 8);
          out += 8;
          i += 8;
          continue;
        }
      }
      *out++ = LOWER_ASCII ? lower_ascii_char(char(c)) : char(c);
      ++i;
      continue;
    }
    // A lead kind other than Single or Triple leaves `entry` null and fails the block.
    const CodeEntry* entry = nullptr;
    std::size_t length = 0;
    if (kind == CodeTable::Lead::Single) {
      entry = &single[c];
      length = 1;
    } else if (kind == CodeTable::Lead::Triple) {
      if (i + 3 > size) break;
      entry = &triple_byte[std::size_t(s[i + 2]) << 8 | s[i + 1]];
      length = 3;
    }
    if (!entry || !(entry->info & CODE_LENGTH_MASK)) {
      valid = false;
      break;
    }
    std::memcpy(out, entry, 4);
    out += entry->info & CODE_LENGTH_MASK;
    info |= entry->info;
    i += length;
  }
  // Only the lowers-to-ASCII bit of the gathered entry flags survives, moved to its text-flag
  // position.
  const unsigned flags =
      (unsigned(info & CODE_LOWERS_TO_ASCII) >> 2) | (LOWER_ASCII ? TEXT_ASCII_LOWERED : 0);
  return {begin, std::size_t(out - begin), flags, i, valid};
}

}  // namespace

char* ScratchBuffer::reserve(std::size_t size) {
  if (size > capacity_) {
    bytes_.reset(new char[size]);  // left uninitialised: every byte read is written first
    capacity_ = size;
  }
  return bytes_.get();
}

DecodedText decode_block(TextEncoding encoding, char* input, std::size_t size,
                         ScratchBuffer& scratch, bool lower_ascii) {
  auto with_table = [&](const CodeTable& table) {
    return lower_ascii ? decode_with_table<true>(table, input, size, scratch)
                       : decode_with_table<false>(table, input, size, scratch);
  };
  switch (encoding) {
    case TextEncoding::Utf8: return decode_utf8(input, size, lower_ascii);
    case TextEncoding::ShiftJis: return with_table(shift_jis_table());
    case TextEncoding::Cp932: return with_table(cp932_table());
    case TextEncoding::EucJp: return with_table(euc_jp_table());
    case TextEncoding::Latin1:
      return lower_ascii ? decode_latin1<true>(input, size, scratch)
                         : decode_latin1<false>(input, size, scratch);
  }
  // Reached only for a value outside the enumerators: nothing consumed, invalid.
  return {input, 0, 0, 0, false};
}

bool decode_strict(std::string_view bytes, TextEncoding encoding, std::string& utf8) {
  std::string input(bytes);
  ScratchBuffer scratch;
  const DecodedText text = decode_block(encoding, input.data(), input.size(), scratch);
  utf8.append(text.data, text.size);
  // A cut-off tail keeps `valid` true but leaves `consumed` short, so both are checked.
  return text.valid && text.consumed == bytes.size();
}

}  // namespace tandrel
