#pragma once
// Searches a plain-text file for a lower-cased keyword, line by line, through the encoding
// cascade UTF-8 -> Shift_JIS -> CP932 -> EUC-JP -> Latin-1: the first encoding that reads the
// whole file decides.

#include <cstdint>
#include <string>

namespace tandrel {

inline constexpr std::int64_t MAX_TEXT_SEARCH_BYTES = 536870912;  // 512 MiB

enum class TextEncoding { Utf8, ShiftJis, Cp932, EucJp, Latin1 };

bool text_file_contains(const std::string& path, const std::string& keyword_lower);

// Decodes `bytes` strictly under one encoding into UTF-8; false on the first invalid or
// incomplete sequence. For tests and tools.
bool decode_strict(const std::string& bytes, TextEncoding encoding, std::string& utf8);

}  // namespace tandrel
