#pragma once
// The strict decoders of the text cascade: each turns a block of one encoding into UTF-8 and
// stops at the first byte sequence that the encoding does not define. Stateless functions over
// caller-owned buffers; any thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tandrel {

enum class TextEncoding { Utf8, ShiftJis, Cp932, EucJp, Latin1 };

// Room for decoded text, reused from block to block; it grows but is never cleared or zeroed.
class ScratchBuffer {
 public:
  // At least `size` writable bytes; earlier contents are lost when it grows.
  char* reserve(std::size_t size);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

struct DecodedText {
  char* data = nullptr;       // UTF-8 of whole characters, writable (see decode_block)
  std::size_t size = 0;
  unsigned flags = 0;         // TEXT_ flags (search/utf8_scan.h) of the characters in it
  std::size_t consumed = 0;   // input bytes that the text stands for
  // False: an undefined sequence begins at `consumed`. True: the input after `consumed` (at most
  // three bytes) begins a character that the input cuts off, to be completed by what follows.
  bool valid = true;
};

// Decodes `input`. UTF-8 is checked where it lies, so the text then points into `input`; other
// encodings are written into `scratch`, which grows as needed and is reused. With
// `lower_ascii` the text comes out with its ASCII capitals as small letters (TEXT_ASCII_LOWERED),
// UTF-8 then changing `input` in place.
DecodedText decode_block(TextEncoding encoding, char* input, std::size_t size,
                         ScratchBuffer& scratch, bool lower_ascii = false);

// Decodes `bytes` whole into UTF-8, appended to `utf8`; false on an undefined or cut-off
// sequence. For tests and tools.
bool decode_strict(std::string_view bytes, TextEncoding encoding, std::string& utf8);

}  // namespace tandrel
