#pragma once
// The Japanese legacy encodings of the text cascade as lookup tables from byte sequences to
// UTF-8: Shift_JIS and EUC-JP as the JIS standards define them, and Microsoft's CP932. Built
// once, on first use, from ICU's mapping data and corrected where ICU follows a vendor's table.
// Immutable afterwards; safe to read from any thread.

#include <array>
#include <cstdint>
#include <vector>

namespace tandrel {

// One character as UTF-8 (at most three bytes: every character of these encodings is in the
// Basic Multilingual Plane). Four bytes, so that a decoder can copy it in one move.
struct CodeEntry {
  char bytes[3];
  std::uint8_t info;  // byte count in CODE_LENGTH_MASK (0: no character), CODE_ flags above it
};

inline constexpr std::uint8_t CODE_LENGTH_MASK = 0x03;
// The character's lower case holds an ASCII letter (U+0130, U+212A).
inline constexpr std::uint8_t CODE_LOWERS_TO_ASCII = 0x04;

struct CodeTable {
  // What a byte starts: nothing valid, a character of its own, or a sequence of two or three.
  enum class Lead : std::uint8_t { Invalid, Single, Double, Triple };
  std::array<Lead, 256> lead{};
  std::array<CodeEntry, 256> single{};
  // Indexed by the bytes after the lead as a little-endian number, so that a decoder can load
  // them in one go: [second << 8 | first], and [third << 8 | second] after 0x8F. The two-byte
  // table holds entries only where the first byte is a Double lead.
  std::vector<CodeEntry> double_byte;
  std::vector<CodeEntry> triple_byte;
};

const CodeTable& shift_jis_table();
const CodeTable& cp932_table();
const CodeTable& euc_jp_table();

}  // namespace tandrel
