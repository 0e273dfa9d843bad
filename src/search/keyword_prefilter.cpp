#include "search/keyword_prefilter.h"

#include "search/jis_tables.h"
#include "search/strict_decoders.h"
#include "search/text_case.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandrel {
namespace {

constexpr std::size_t MAX_PROBE_BYTES = 8;

// The characters whose lower-case form holds a given character: the character itself and every
// capital that lower-cases to it. Full lower-casing differs from the simple mapping only for
// U+0130 (to "i" and U+0307) and for the capital sigma, which becomes a final sigma at a word's
// end.
const std::unordered_map<char32_t, std::vector<char32_t>>& capitals_by_lower() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::vector<char32_t>> t;
    UErrorCode error = U_ZERO_ERROR;
    const USet* changing = u_getBinaryPropertySet(UCHAR_CHANGES_WHEN_LOWERCASED, &error);
    const std::int32_t ranges = U_SUCCESS(error) ? uset_getRangeCount(changing) : -1;
    if (ranges < 0) {
      // Without the property's set, every code point is looked at (slower, same table).
      for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
        if (u_tolower(cp) != cp) t[char32_t(u_tolower(cp))].push_back(char32_t(cp));
      }
    }
    for (std::int32_t r = 0; r < ranges; ++r) {
      UChar32 first = 0, last = 0;
      uset_getItem(changing, r, &first, &last, nullptr, 0, &error);
      for (UChar32 cp = first; cp <= last; ++cp) {
        const UChar32 lower = u_tolower(cp);
        if (lower != cp) t[char32_t(lower)].push_back(char32_t(cp));
      }
    }
    t[0x0307].push_back(0x0130);
    t[0x03C2].push_back(0x03A3);
    return t;
  }();
  return table;
}

// Every byte sequence that a table encoding decodes to one character, by that character; the
// characters that some sequence decodes together with another are "joined" and get no forms.
struct ReverseTable {
  std::unordered_map<char32_t, std::vector<std::string>> forms;
  std::set<char32_t> joined;
};

void record(ReverseTable& table, const std::string& bytes, std::string_view utf8) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::int32_t n = std::int32_t(utf8.size());
  std::vector<char32_t> cps;
  for (std::int32_t i = 0; i < n;) {
    UChar32 cp;
    U8_NEXT(s, i, n, cp);
    cps.push_back(char32_t(cp));
  }
  if (cps.size() == 1) {
    table.forms[cps[0]].push_back(bytes);
  } else {
    table.joined.insert(cps.begin(), cps.end());
  }
}

ReverseTable build_reverse(TextEncoding encoding, const CodeTable& code) {
  ReverseTable table;
  ScratchBuffer scratch;
  char input[3];
  auto decode_whole = [&](std::size_t size, std::string_view* utf8) {
    char copy[3];
    std::memcpy(copy, input, size);
    const DecodedText text = decode_block(encoding, copy, size, scratch);
    if (!text.valid || text.consumed != size) return false;
    *utf8 = std::string_view(text.data, text.size);
    return true;
  };
  std::string_view utf8;
  for (int a = 0; a < 256; ++a) {
    input[0] = char(a);
    const CodeTable::Lead lead = code.lead[std::size_t(a)];
    if (lead != CodeTable::Lead::Double && lead != CodeTable::Lead::Triple) {
      if (decode_whole(1, &utf8)) record(table, std::string(input, 1), utf8);
      continue;
    }
    for (int b = 0; b < 256; ++b) {
      input[1] = char(b);
      if (decode_whole(2, &utf8)) {
        record(table, std::string(input, 2), utf8);
        continue;
      }
      if (lead != CodeTable::Lead::Triple) continue;
      for (int c = 0x80; c < 256; ++c) {
        input[2] = char(c);
        if (decode_whole(3, &utf8)) record(table, std::string(input, 3), utf8);
      }
    }
  }
  return table;
}

// Built on first use and never destroyed: taking apart tens of thousands of small vectors would
// only lengthen the exit of every process that searched contents.
const ReverseTable& reverse_table(TextEncoding encoding) {
  static const auto* shift_jis = new ReverseTable(build_reverse(TextEncoding::ShiftJis, shift_jis_table()));
  static const auto* cp932 = new ReverseTable(build_reverse(TextEncoding::Cp932, cp932_table()));
  static const auto* euc_jp = new ReverseTable(build_reverse(TextEncoding::EucJp, euc_jp_table()));
  switch (encoding) {
    case TextEncoding::ShiftJis: return *shift_jis;
    case TextEncoding::Cp932: return *cp932;
    default: return *euc_jp;
  }
}

// The byte forms of one character in one encoding; `joined` when a form also stands for
// another character.
std::vector<std::string> forms_of(char32_t cp, TextEncoding encoding, bool* joined) {
  std::vector<std::string> forms;
  switch (encoding) {
    case TextEncoding::Utf8: {
      char bytes[4];
      std::int32_t length = 0;
      UBool error = false;
      U8_APPEND(reinterpret_cast<std::uint8_t*>(bytes), length, 4, UChar32(cp), error);
      if (!error) forms.emplace_back(bytes, std::size_t(length));
      break;
    }
    case TextEncoding::Latin1:
      if (cp <= 0xFF) forms.emplace_back(1, char(cp));
      break;
    default: {
      const ReverseTable& table = reverse_table(encoding);
      if (table.joined.count(cp)) *joined = true;
      const auto found = table.forms.find(cp);
      if (found != table.forms.end()) forms = found->second;
      break;
    }
  }
  return forms;
}

}  // namespace

KeywordPrefilter::KeywordPrefilter(const std::string& keyword_lower, Decodings decodings) {
  if (keyword_lower.empty() || valid_utf8_prefix(keyword_lower) != keyword_lower.size()) {
    always_ = true;
    return;
  }
  std::vector<char32_t> chars;
  {
    const auto* s = reinterpret_cast<const std::uint8_t*>(keyword_lower.data());
    const std::int32_t n = std::int32_t(keyword_lower.size());
    for (std::int32_t i = 0; i < n;) {
      UChar32 cp;
      U8_NEXT(s, i, n, cp);
      chars.push_back(char32_t(cp));
    }
  }
  const auto& capitals = capitals_by_lower();
  std::set<std::vector<std::array<bool, 256>>> seen;
  const std::vector<TextEncoding> encodings =
      decodings == Decodings::Utf8
          ? std::vector<TextEncoding>{TextEncoding::Utf8}
          : std::vector<TextEncoding>{TextEncoding::Utf8, TextEncoding::ShiftJis, TextEncoding::Cp932,
                                      TextEncoding::EucJp, TextEncoding::Latin1};
  for (const TextEncoding encoding : encodings) {
    // Per character of the keyword: its byte classes, or none where its forms differ in length
    // (the keyword is then cut there: the parts on either side each still occur whole).
    std::vector<std::vector<std::array<bool, 256>>> places;
    bool possible = true;
    for (const char32_t c : chars) {
      std::vector<char32_t> sources{c};
      if (const auto found = capitals.find(c); found != capitals.end()) {
        sources.insert(sources.end(), found->second.begin(), found->second.end());
      }
      bool joined = false;
      std::vector<std::string> forms;
      for (const char32_t source : sources) {
        for (std::string& form : forms_of(source, encoding, &joined)) forms.push_back(std::move(form));
      }
      if (forms.empty() && !joined) {
        possible = false;  // this encoding never decodes to this character
        break;
      }
      std::vector<std::array<bool, 256>> classes;
      // One capital makes two characters (U+0130), so U+0307 never stands in a fixed place.
      const bool same_length = std::all_of(forms.begin(), forms.end(), [&](const std::string& f) {
        return f.size() == forms.front().size();
      });
      if (!joined && c != 0x0307 && same_length) {
        classes.assign(forms.front().size(), std::array<bool, 256>{});
        for (const std::string& form : forms) {
          for (std::size_t k = 0; k < form.size(); ++k) classes[k][std::uint8_t(form[k])] = true;
        }
      }
      places.push_back(std::move(classes));
    }
    if (!possible) continue;
    // The longest run of characters with fixed classes, in bytes.
    std::vector<std::array<bool, 256>> best, run;
    for (const auto& place : places) {
      if (place.empty()) {
        run.clear();
        continue;
      }
      run.insert(run.end(), place.begin(), place.end());
      if (run.size() > best.size()) best = run;
    }
    if (best.empty()) {
      always_ = true;
      needles_.clear();
      return;
    }
    if (!seen.insert(best).second) continue;
    Needle needle;
    needle.classes = best;
    auto class_size = [&](std::size_t k) {
      return std::size_t(std::count(best[k].begin(), best[k].end(), true));
    };
    // The two places with the fewest bytes, the last preferred (the first byte of a UTF-8
    // character is shared by many).
    std::vector<std::size_t> order(best.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = order.size() - 1 - k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return class_size(a) < class_size(b); });
    needle.first = order[0];
    needle.second = order.size() > 1 ? order[1] : order[0];
    for (int b = 0; b < 256; ++b) {
      if (best[needle.first][std::size_t(b)]) needle.first_bytes.push_back(std::uint8_t(b));
      if (best[needle.second][std::size_t(b)]) needle.second_bytes.push_back(std::uint8_t(b));
    }
    overlap_ = std::max(overlap_, best.size() - 1);
    needles_.push_back(std::move(needle));
  }
}

bool KeywordPrefilter::may_contain(std::string_view bytes) const {
  if (always_) return true;
  for (const Needle& needle : needles_) {
    if (needle_occurs(needle, bytes)) return true;
  }
  return false;
}

bool KeywordPrefilter::needle_occurs(const Needle& needle, std::string_view bytes) const {
  const std::size_t m = needle.classes.size();
  if (bytes.size() < m) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t last_start = bytes.size() - m;
  auto matches_at = [&](std::size_t at) {
    for (std::size_t k = 0; k < m; ++k) {
      if (!needle.classes[k][s[at + k]]) return false;
    }
    return true;
  };
  std::size_t at = 0;
#if defined(__SSE2__)
  if (needle.first_bytes.size() <= MAX_PROBE_BYTES && needle.second_bytes.size() <= MAX_PROBE_BYTES) {
    __m128i first[MAX_PROBE_BYTES], second[MAX_PROBE_BYTES];
    const std::size_t nf = needle.first_bytes.size(), ns = needle.second_bytes.size();
    for (std::size_t k = 0; k < nf; ++k) first[k] = _mm_set1_epi8(char(needle.first_bytes[k]));
    for (std::size_t k = 0; k < ns; ++k) second[k] = _mm_set1_epi8(char(needle.second_bytes[k]));
    const std::size_t reach = std::max(needle.first, needle.second) + 16;
    // Sixteen starts at a time while both loads stay inside the bytes.
    for (; at + reach <= bytes.size(); at += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + needle.first));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + needle.second));
      __m128i in_a = _mm_cmpeq_epi8(a, first[0]);
      for (std::size_t k = 1; k < nf; ++k) in_a = _mm_or_si128(in_a, _mm_cmpeq_epi8(a, first[k]));
      __m128i in_b = _mm_cmpeq_epi8(b, second[0]);
      for (std::size_t k = 1; k < ns; ++k) in_b = _mm_or_si128(in_b, _mm_cmpeq_epi8(b, second[k]));
      unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(in_a, in_b)));
      while (mask) {
        const std::size_t start = at + std::size_t(__builtin_ctz(mask));
        if (start <= last_start && matches_at(start)) return true;
        mask &= mask - 1;
      }
    }
  }
#endif
  for (; at <= last_start; ++at) {
    if (needle.classes[needle.first][s[at + needle.first]] && matches_at(at)) return true;
  }
  return false;
}

}  // namespace tandrel
