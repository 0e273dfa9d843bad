#include "fixture_files.h"

#include "search/content_match.h"
#include "search/keyword_search.h"
#include "search/text_cascade.h"
#include "search/text_case.h"
#include "search/utf8_scan.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

// Feeds the pieces in turn, as a decoder hands them over.
bool search_pieces(const std::string& keyword, const std::vector<std::string>& pieces) {
  KeywordSearch search(to_lower_utf8(keyword));
  for (std::string piece : pieces) {
    const Utf8Scan scan = scan_utf8(piece.data(), piece.size());
    if (search.feed(piece.data(), piece.size(), scan.flags)) return true;
  }
  return false;
}

TEST(KeywordSearch, LowerCasesAsMuchAsTheKeywordNeeds) {
  struct Case {
    const char* label;
    std::string keyword;
    std::vector<std::string> pieces;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"ascii", "Report", {"the QUARTERLY REPORT"}, true},
      {"ascii across pieces", "report", {"the REP", "ORT"}, true},
      {"ascii in japanese text", "abc", {"\xe8\xa6\x8b\xe7\xa9\x8d" "ABC"}, true},
      {"ascii keyword and the Kelvin sign", "5k", {"5\xe2\x84\xaa"}, true},            // 5K
      {"ascii keyword and dotted capital I", "xi", {"X\xc4\xb0"}, true},               // Xİ
      {"dotted capital I is i and a dot", "istanbul", {"\xc4\xb0stanbul"}, false},
      {"ascii keyword, ascii text only", "kelvin", {"KELVIN"}, true},
      {"digits only", "2024", {"FY2024"}, true},
      {"japanese", "\xe8\xa6\x8b\xe7\xa9\x8d", {"\xe8\xa6\x8b", "\xe7\xa9\x8d"}, true},     // 見積
      {"japanese and capitals", "\xe8\xa6\x8b\xe7\xa9\x8d" "ABC", {"\xe8\xa6\x8b\xe7\xa9\x8d" "abc"}, true},
      {"full-width capitals", "\xef\xbd\x81", {"\xef\xbc\xa1"}, true},                 // ａ / Ａ
      {"accented capitals", "caf\xc3\xa9", {"CAF\xc3\x89"}, true},                     // café / CAFÉ
      {"combining dot of a dotted capital I", "\xcc\x87", {"\xc4\xb0"}, true},
      {"final sigma", "\xce\xbf\xcf\x82", {"\xce\x9f\xce\xa3"}, true},                 // ος / ΟΣ
      {"sigma inside a word", "\xcf\x83\xce\xb1", {"\xce\x9f\xce\xa3\xce\x91"}, true}, // σα / ΟΣΑ
      {"absent", "zzqx", {"nothing here", "\xe8\xa6\x8b"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search_pieces(c.keyword, c.pieces), c.expected) << c.label;
    // Lower-casing every piece whole and searching the joined pieces agrees.
    std::string lowered;
    for (const auto& piece : c.pieces) lowered += to_lower_utf8(piece);
    EXPECT_EQ(lowered.find(to_lower_utf8(c.keyword)) != std::string::npos, c.expected) << c.label;
  }
}

// The searcher skips lower-casing for a keyword without cased letters and U+0307; that is sound
// only because lower-casing never produces any other character.
TEST(KeywordSearch, LowerCasingProducesOnlyCasedLettersAndTheCombiningDot) {
  for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
    if (U_IS_SURROGATE(cp)) continue;
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, cp);
    UChar lower[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = u_strToLower(lower, 8, source, length, "", &status);
    ASSERT_TRUE(U_SUCCESS(status)) << cp;
    if (count == length && u_strncmp(lower, source, length) == 0) continue;
    for (int32_t i = 0; i < count;) {
      UChar32 produced;
      U16_NEXT(lower, i, count, produced);
      EXPECT_TRUE(produced == 0x0307 || u_hasBinaryProperty(produced, UCHAR_CASED))
          << std::hex << cp << " -> " << produced;
    }
  }
}

TEST(KeywordSearch, LowerAsciiInPlaceLeavesOtherBytes) {
  std::string text = "AZaz@[`{ \xc3\x89\xc4\xb0 Mixed CASE text over sixteen bytes";
  lower_ascii_in_place(text.data(), text.size());
  EXPECT_EQ(text, "azaz@[`{ \xc3\x89\xc4\xb0 mixed case text over sixteen bytes");
}

// A capital sigma is lower-cased by its neighbours in the line, even when a block boundary of
// the text branch falls right beside it.
TEST(KeywordSearch, CapitalSigmaAtATextBlockBoundary) {
  testing::TempTree tree;
  const std::string odos = "\xce\x9f\xce\x94\xce\x9f";  // ΟΔΟ
  const std::string sigma = "\xce\xa3";
  struct Case {
    const char* label;
    std::string before;  // ends the first block
    std::string after;   // begins the second
    std::string keyword;
  };
  const std::vector<Case> cases = {
      {"sigma ends the block, a letter follows", odos + sigma, "\xce\x91 x",
       "\xce\xbf\xce\xb4\xce\xbf\xcf\x83\xce\xb1"},  // οδοσα
      {"sigma begins the block, ends the word", odos, sigma + " x",
       "\xce\xbf\xce\xb4\xce\xbf\xcf\x82 "},  // οδος + space
  };
  for (const auto& c : cases) {
    std::string bytes(TEXT_BLOCK_BYTES - c.before.size(), 'x');
    bytes += "\n" + c.before + c.after + "\n";
    bytes.erase(0, 1);  // keep the block boundary right after `before`
    const std::string file = tree.write("greek.txt", bytes);
    EXPECT_TRUE(check_content_match(file, c.keyword)) << c.label;
  }
}

}  // namespace
}  // namespace tandrel
