#pragma once
// Strict UTF-8 validation of a buffer, a word at a time over ASCII, that also notes the
// characters whose lower case holds ASCII letters, and the ASCII lower-casing that every search
// of text shares. Pure; any thread.

#include <cstddef>
#include <cstdint>

namespace tandrel {

// The text holds a character whose lower case holds an ASCII letter (U+0130, U+212A).
inline constexpr unsigned TEXT_LOWERS_TO_ASCII = 1;
// The text's ASCII capitals have been set to small letters already.
inline constexpr unsigned TEXT_ASCII_LOWERED = 2;

struct Utf8Scan {
  std::size_t valid = 0;  // bytes of well-formed characters from the start
  bool cut = false;       // the bytes after `valid` begin a character that the buffer cuts off
  unsigned flags = 0;     // TEXT_ flags of the first `valid` bytes
};

// Well-formed means no overlong form, no surrogate, nothing above U+10FFFF.
Utf8Scan scan_utf8(const char* data, std::size_t size);
// The same, setting the ASCII capitals of the valid part to small letters on the way.
Utf8Scan scan_utf8_lowering_ascii(char* data, std::size_t size);

// Eight bytes with their ASCII capitals set to small letters; other bytes stay as they are.
inline std::uint64_t lower_ascii_word(std::uint64_t word) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  // Per byte: the high bit of `at_least_a` is set from 'A' up, that of `beyond_z` from '[' up;
  // bytes with the high bit set are neither.
  const std::uint64_t raised = word | HIGH_BITS;
  const std::uint64_t at_least_a = raised - 0x4141414141414141ULL;
  const std::uint64_t beyond_z = raised - 0x5B5B5B5B5B5B5B5BULL;
  return word | ((at_least_a & ~beyond_z & ~word & HIGH_BITS) >> 2);
}

inline char lower_ascii_char(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

}  // namespace tandrel
