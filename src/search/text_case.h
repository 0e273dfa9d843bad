#pragma once
// Unicode lower-casing (full mapping, no normalisation) of UTF-8 byte strings, with an ASCII fast
// path. Ill-formed bytes pass through unchanged, so a non-UTF-8 file name still lower-cases to
// something that only matches where its ASCII letters match. Thread-safe.

#include <string>
#include <string_view>

namespace tandrel {

std::string to_lower_utf8(std::string_view text);

// Appends the lower-cased `text` to `out`; avoids a new allocation in hot loops.
void append_lower_utf8(std::string_view text, std::string& out);

// Number of bytes of the longest prefix of `text` that is well-formed UTF-8 (strict: no
// overlongs, no surrogates, nothing above U+10FFFF). `incomplete_tail` is set when the rest is
// the start of a valid sequence cut short by the end of the buffer.
size_t valid_utf8_prefix(std::string_view text, bool* incomplete_tail = nullptr);

}  // namespace tandrel
