#pragma once
// Searches a plain-text file for a lower-cased keyword, line by line, through the encoding
// cascade UTF-8 -> Shift_JIS -> CP932 -> EUC-JP -> Latin-1: the first encoding that reads the
// whole file decides.

#include "search/strict_decoders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel {

inline constexpr std::int64_t MAX_TEXT_SEARCH_BYTES = 536870912;  // 512 MiB

// Files are read and decoded in blocks of this size.
inline constexpr std::size_t TEXT_BLOCK_BYTES = 1 << 20;

bool text_file_contains(const std::string& path, const std::string& keyword_lower);

// The same over an open file (read from its start), and over a whole file already in memory.
bool text_file_contains(int fd, const std::string& keyword_lower);
bool text_contains(std::string_view whole_file, const std::string& keyword_lower);

}  // namespace tandrel
