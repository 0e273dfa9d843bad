/*
 * Both public scans share one template that walks the buffer once. It skips sixteen ASCII bytes at
 * a time when none of them has its high bit set, and checks every other character against the
 * strict UTF-8 ranges. It stops at the first ill-formed byte or at a character cut off by the
 * buffer's end, and reports how far it got. The lowering variant writes small letters back into
 * the same buffer as it goes.
 */
#include "search/utf8_scan.h"

#include <cstdint>
#include <cstring>

namespace tandrel {
namespace {

template <bool LOWER_ASCII, typename Byte>
Utf8Scan scan(Byte* data, std::size_t size) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  // The lowered flag is set from the start because it only ever describes the first `valid` bytes,
  // and lowering stops exactly where validation does.
  unsigned flags = LOWER_ASCII ? TEXT_ASCII_LOWERED : 0;
  while (i < size) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      // The fast path needs all sixteen bytes inside the buffer; within sixteen bytes of the end,
      // ASCII goes one byte at a time.
      if (i + 16 <= size) {
        std::uint64_t a, b;
        std::memcpy(&a, s + i, 8);
        std::memcpy(&b, s + i + 8, 8);
        if (!((a | b) & HIGH_BITS)) {
          if constexpr (LOWER_ASCII) {
            a = lower_ascii_word(a);
            b = lower_ascii_word(b);
            std::memcpy(data + i, &a, 8);
            std::memcpy(data + i + 8, &b, 8);
          }
          i += 16;
          continue;
        }
      }
      if constexpr (LOWER_ASCII) data[i] = lower_ascii_char(char(c));
      ++i;
      continue;
    }
    // Three-byte characters whose second byte may be any continuation byte: U+1000-U+CFFF and
    // U+E000-U+FFFF, nearly all of Japanese text.
    if (c >= 0xE1 && c != 0xED && c <= 0xEF && i + 3 <= size && (s[i + 1] & 0xC0) == 0x80 &&
        (s[i + 2] & 0xC0) == 0x80) {
      // E2 84 AA encodes U+212A, one of the two characters the header names.
      if (c == 0xE2 && s[i + 1] == 0x84 && s[i + 2] == 0xAA) flags |= TEXT_LOWERS_TO_ASCII;
      i += 3;
      continue;
    }
    std::size_t length;
    // The narrowed second-byte ranges refuse overlong forms (E0 below A0, F0 below 90), surrogates
    // (ED above 9F) and code points above U+10FFFF (F4 above 8F).
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      // A continuation byte, C0, C1 or F5 to FF can start no character.
      return {i, false, flags};
    }
    std::size_t k = 1;
    for (; k < length && i + k < size; ++k) {
      const unsigned char b = s[i + k];
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {i, false, flags};
    }
    // Every byte present was valid but the buffer ended first; for example, a buffer ending in E3
    // 81 reports `valid` at E3 with `cut` true.
    if (k < length) return {i, true, flags};
    // C4 B0 encodes U+0130, the other character named in the header.
    if ((c == 0xC4 && s[i + 1] == 0xB0) ||
        (c == 0xE2 && s[i + 1] == 0x84 && s[i + 2] == 0xAA)) {
      flags |= TEXT_LOWERS_TO_ASCII;
    }
    i += length;
  }
  return {i, false, flags};
}

}  // namespace

Utf8Scan scan_utf8(const char* data, std::size_t size) { return scan<false>(data, size); }

Utf8Scan scan_utf8_lowering_ascii(char* data, std::size_t size) {
  return scan<true>(data, size);
}

}  // namespace tandrel
