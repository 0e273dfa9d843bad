#include "search/keyword_search.h"

#include "search/text_case.h"
#include "search/utf8_scan.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace tandrel {

void lower_ascii_in_place(char* text, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    const std::uint64_t lowered = lower_ascii_word(word);
    if (lowered != word) std::memcpy(text + i, &lowered, 8);
  }
  for (; i < size; ++i) text[i] = lower_ascii_char(text[i]);
}

KeywordSearch::Mode KeywordSearch::mode_for(const std::string& keyword_lower) {
  bool ascii = true;
  bool cased = false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(keyword_lower.data());
  const std::int32_t n = std::int32_t(keyword_lower.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 cp;
    U8_NEXT(s, i, n, cp);
    if (cp >= 0x80 || cp < 0) ascii = false;
    // Lower-casing only ever produces cased letters and U+0307 (from U+0130), so a keyword
    // without either matches the same text whether that text is lower-cased or not.
    if (cp < 0 || cp == 0x0307 || u_hasBinaryProperty(cp, UCHAR_CASED)) cased = true;
  }
  if (!cased) return Mode::Caseless;
  return ascii ? Mode::Ascii : Mode::Full;
}

KeywordSearch::KeywordSearch(std::string keyword_lower)
    : mode_(mode_for(keyword_lower)), stream_(std::move(keyword_lower)) {}

// Lower-cases a copy of the piece character by character where every changed character keeps
// its byte length (nearly always), and through the general function otherwise.
const char* KeywordSearch::lower_fully(const char* piece, std::size_t size) {
  lowered_.assign(piece, size);
  auto* p = reinterpret_cast<std::uint8_t*>(lowered_.data());
  const std::int32_t n = std::int32_t(size);
  std::int32_t i = 0;
  while (i < n) {
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') p[i] = std::uint8_t(c + 32);
      ++i;
      continue;
    }
    if (c >= 0xE3 && c <= 0xE9) {  // U+3000-U+9FFF: kana and ideographs have no case
      i += 3;
      continue;
    }
    const std::int32_t begin = i;
    UChar32 cp;
    U8_NEXT(p, i, n, cp);
    if (cp < 0) continue;
    const UChar32 lower = u_tolower(cp);
    if (lower == cp) continue;
    if (cp == 0x03A3 || cp == 0x0130 || U8_LENGTH(lower) != i - begin) {
      lowered_.clear();
      append_lower_utf8(std::string_view(piece, size), lowered_);
      return lowered_.data();
    }
    std::int32_t at = begin;
    UBool error = false;
    U8_APPEND(p, at, n, lower, error);
  }
  return lowered_.data();
}

bool KeywordSearch::feed(char* piece, std::size_t size, unsigned flags) {
  switch (mode_) {
    case Mode::Caseless:
      return stream_.feed(std::string_view(piece, size));
    case Mode::Ascii:
      if (!(flags & TEXT_LOWERS_TO_ASCII)) {
        if (!(flags & TEXT_ASCII_LOWERED)) lower_ascii_in_place(piece, size);
        return stream_.feed(std::string_view(piece, size));
      }
      break;
    case Mode::Full:
      break;
  }
  const char* lowered = lower_fully(piece, size);
  return stream_.feed(std::string_view(lowered, lowered_.size()));
}

}  // namespace tandrel
