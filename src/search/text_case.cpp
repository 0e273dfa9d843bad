#include "search/text_case.h"

#include <unicode/ucasemap.h>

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

bool is_ascii(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) return false;
    p += 8;
    n -= 8;
  }
  while (n--) {
    if (*p++ & 0x80) return false;
  }
  return true;
}

void append_ascii_lower(std::string_view text, std::string& out) {
  const size_t start = out.size();
  out.resize(start + text.size());
  char* dst = out.data() + start;
  for (char c : text) *dst++ = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

}  // namespace

void append_lower_utf8(std::string_view text, std::string& out) {
  if (is_ascii(text)) {
    append_ascii_lower(text, out);
    return;
  }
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
