#pragma once
// Strict UTF-8 validation of a buffer, a word at a time over ASCII, that also notes the
// characters that lower-casing treats specially. Pure; any thread.

#include <cstddef>

namespace tandrel {

// The text holds a character whose lower case holds an ASCII letter (U+0130, U+212A).
inline constexpr unsigned TEXT_LOWERS_TO_ASCII = 1;
// The text holds a capital sigma, whose lower case depends on the letters around it.
inline constexpr unsigned TEXT_CAPITAL_SIGMA = 2;

struct Utf8Scan {
  std::size_t valid = 0;  // bytes of well-formed characters from the start
  bool cut = false;       // the bytes after `valid` begin a character that the buffer cuts off
  unsigned flags = 0;     // TEXT_ flags of the first `valid` bytes
};

// Well-formed means no overlong form, no surrogate, nothing above U+10FFFF.
Utf8Scan scan_utf8(const char* data, std::size_t size);

}  // namespace tandrel
