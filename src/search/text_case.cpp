#include "search/text_case.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace tandrel {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map per thread: ucasemap objects are not shareable across threads.
UCaseMap* thread_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

void append_ascii_lower(std::string_view text, std::string& out) {
  const size_t start = out.size();
  out.resize(start + text.size());
  char* dst = out.data() + start;
  for (char c : text) *dst++ = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// ICU's full lower-casing of the whole text: exact for every context-sensitive rule.
void append_lower_with_icu(std::string_view text, std::string& out) {
  UCaseMap* map = thread_case_map();
  const size_t start = out.size();
  // Lower-casing can lengthen the text (e.g. U+0130); grow and retry on overflow.
  size_t capacity = text.size() + text.size() / 2 + 16;
  for (int attempt = 0; attempt < 3 && map; ++attempt) {
    out.resize(start + capacity);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucasemap_utf8ToLower(map, out.data() + start, int32_t(capacity),
                                                 text.data(), int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity = size_t(written) + 16;
      continue;
    }
    if (U_SUCCESS(status)) {
      out.resize(start + size_t(written));
      return;
    }
    break;
  }
  out.resize(start);
  append_ascii_lower(text, out);
}

void append_code_point(UChar32 cp, std::string& out) {
  char bytes[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(bytes), length, 4, cp, error);
  out.append(bytes, size_t(length));
}


// Per code point with the simple mapping, which equals the full mapping of the root locale for
// every character but U+0130 (handled here) and the final sigma (context-dependent, so a text
// holding U+03A3 goes to ICU whole). Ill-formed bytes are copied unchanged.
void append_lower_rebuilding(std::string_view text, std::string& out) {
  const size_t start = out.size();
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = int32_t(text.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t begin = i;
    UChar32 cp;
    U8_NEXT(s, i, n, cp);
    if (cp < 0) {
      out.append(text.data() + begin, size_t(i - begin));
    } else if (cp == 0x03A3) {
      out.resize(start);
      append_lower_with_icu(text, out);
      return;
    } else if (cp == 0x0130) {
      out.append("i\xCC\x87");
    } else {
      append_code_point(u_tolower(cp), out);
    }
  }
}

}  // namespace

// Copies the text and lower-cases it in place; only a character whose lower case has another
// byte length (rare) sends the whole text through the rebuilding path.
void append_lower_utf8(std::string_view text, std::string& out) {
  const size_t start = out.size();
  out.append(text);
  auto* p = reinterpret_cast<uint8_t*>(out.data() + start);
  const int32_t n = int32_t(text.size());
  int32_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      const uint64_t high = word & 0x8080808080808080ULL;
      const uint64_t ge_a = (word | 0x8080808080808080ULL) - 0x4141414141414141ULL;
      const uint64_t gt_z = (word | 0x8080808080808080ULL) - 0x5B5B5B5B5B5B5B5BULL;
      if (!high) {
        // Eight ASCII bytes: set the 0x20 bit of each upper-case letter.
        word |= ((ge_a & ~gt_z) & 0x8080808080808080ULL) >> 2;
        std::memcpy(p + i, &word, 8);
        i += 8;
        continue;
      }
    }
    const uint8_t c = p[i];
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') p[i] = uint8_t(c + 32);
      ++i;
      continue;
    }
    const int32_t begin = i;
    UChar32 cp;
    U8_NEXT(p, i, n, cp);
    if (cp < 0 || (cp >= 0x3000 && cp <= 0x9FFF)) continue;  // kana and ideographs have no case
    if (cp == 0x03A3 || cp == 0x0130) {
      out.resize(start);
      append_lower_rebuilding(text, out);
      return;
    }
    const UChar32 lower = u_tolower(cp);
    if (lower == cp) continue;
    if (U8_LENGTH(lower) != i - begin) {
      out.resize(start);
      append_lower_rebuilding(text, out);
      return;
    }
    int32_t at = begin;
    UBool error = false;
    U8_APPEND(p, at, n, lower, error);
  }
}

std::string to_lower_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower_utf8(text, out);
  return out;
}

size_t valid_utf8_prefix(std::string_view text, bool* incomplete_tail) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  if (incomplete_tail) *incomplete_tail = false;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (!(word & 0x8080808080808080ULL)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char b = s[i + k];
      const unsigned char min = (k == 1) ? lo : 0x80;
      const unsigned char max = (k == 1) ? hi : 0xBF;
      if (b < min || b > max) return i;
    }
    if (k < len) {
      if (incomplete_tail) *incomplete_tail = true;
      return i;
    }
    i += len;
  }
  return i;
}

}  // namespace tandrel
