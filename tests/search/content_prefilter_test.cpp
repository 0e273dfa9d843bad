// The content matcher skips the text cascade for files that its byte-level prefilter rules out.
// These tests hold the fast path to the plain cascade: decode the whole file strictly in each
// encoding in turn, and search the first full decoding, lower-cased.

#include "fixture_files.h"

#include "search/content_match.h"
#include "search/keyword_prefilter.h"
#include "search/strict_decoders.h"
#include "search/text_case.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using testing::TempTree;

bool plain_cascade_contains(const std::string& bytes, const std::string& keyword) {
  const std::string keyword_lower = to_lower_utf8(keyword);
  if (keyword_lower.find_first_of("\r\n") != std::string::npos) return false;
  for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::ShiftJis,
                                      TextEncoding::Cp932, TextEncoding::EucJp,
                                      TextEncoding::Latin1}) {
    std::string utf8;
    if (decode_strict(bytes, encoding, utf8)) {
      return to_lower_utf8(utf8).find(keyword_lower) != std::string::npos;
    }
  }
  return false;
}

// Pieces of text in each encoding; a file is drawn from one pool, or from all of them.
const std::vector<std::vector<std::string>>& pools() {
  static const std::vector<std::vector<std::string>> p = {
      // ASCII, valid in every encoding
      {"cat", "CAT", "Cat ", "the ", "La", "AC", "\\", "~", "kelvin", "KELVIN", "is", "IS", "x",
       " ", "\n", "\r", "\r\n", "sigma"},
      // UTF-8
      {"\xe7\x8c\xab", "\xe8\xa1\xa8\xe7\xa4\xba", "\xe3\x82\xa2", "\xef\xbc\xa1\xef\xbc\xa2",
       "\xef\xbd\x81\xef\xbd\x82", "\xe2\x84\xaa", "\xc4\xb0", "\xce\xa3", "\xcf\x83", "\xcf\x82",
       "\xc3\xa9", "\xc3\x89", "\xc3\x9f", "STRASSE", "\xe6\x97\xa5\xe6\x9c\xac", "\xef\xbd\x9e",
       "\xe3\x80\x9c", "\xe2\x91\xa0", "\xe9\xab\x99", "i\xcc\x87", "\xe2\x84\xab", "cat"},
      // Shift_JIS (trail bytes that look like ASCII letters and the backslash)
      {"\x94\x4c", "\x95\x5c\x8e\xa6", "\x83\x41\x83\x43\x83\x52\x83\x93", "\x83\x5c\x83\x74\x83\x67",
       "\x94\x5c\x97\xcd", "\x82\x60\x82\x61\x82\x62", "\x82\x81\x82\x82\x82\x83",
       "\x93\xfa\x96\x7b\x8c\xea", "\x81\x60", "\xb1\xb2", "a", "c"},
      // CP932 only
      {"\x87\x40", "\xee\xe0", "\xfa\x40", "\x94\x4c", "\x81\x60", "L"},
      // EUC-JP
      {"\xc7\xad", "\xc9\xbd\xbc\xa8", "\xa5\xa2\xa5\xa4", "\xa3\xc1\xa3\xc2", "\xa3\xe1\xa3\xe2",
       "\xc6\xfc\xcb\xdc\xb8\xec", "\xa1\xc1", "\x8e\xb1", "\x8f\xb0\xa1", "k"},
      // Latin-1
      {"\xe9", "\xc9", "\xc5", "\xe5", "\xff", "\xdf", "caf\xe9", "CAF\xc9", "K", "\xb5"},
  };
  return p;
}

const std::vector<std::string> kKeywords = {
    "cat", "CAT", "la", "ac", "\\", "~", "k", "kelvin", "i", "is", "sigma", "\xc3\xa9",
    "caf\xc3\xa9", "stra\xc3\x9f" "e", "\xcf\x83", "\xcf\x82", "\xce\xa3", "\xe7\x8c\xab",
    "\xe8\xa1\xa8\xe7\xa4\xba", "\xe3\x82\xa2", "\xef\xbc\xa1\xef\xbc\xa2", "\xe6\x97\xa5",
    "\xef\xbd\x9e", "\xe3\x80\x9c", "\xe2\x91\xa0", "\xe9\xab\x99", "i\xcc\x87", "\xcc\x87",
    "\xc3\xa5", "\xc2\xb5", "\xce\xbc", "\xef\xbd\xb1", "x\xe9", "t\n", "cat\r"};

std::string random_file(std::mt19937& rng) {
  const auto& all = pools();
  const std::size_t pool = rng() % (all.size() + 1);  // the last choice mixes every pool
  // Mostly small files; some cross the start that every encoding must decode first.
  const std::size_t target = rng() % 8 == 0 ? 60000 + rng() % 80000 : rng() % 300;
  std::string bytes;
  while (bytes.size() < target) {
    const auto& from = pool < all.size() ? (rng() % 3 ? all[pool] : all[0]) : all[rng() % all.size()];
    bytes += from[rng() % from.size()];
  }
  // An undefined or cut-off sequence anywhere: at the start, in the middle, near the end.
  if (rng() % 3 == 0 && !bytes.empty()) {
    static const std::string kBad[] = {"\x80", "\xff", "\x81", "\x8f", "\xa0", "\xfd", "\xe3\x81"};
    const std::size_t at = rng() % 4 == 0 ? bytes.size() - 1 : rng() % bytes.size();
    bytes.insert(at, kBad[rng() % 7]);
  }
  return bytes;
}

TEST(ContentPrefilter, FastPathAnswersAsThePlainCascade) {
  TempTree tree;
  std::mt19937 rng(20261215);
  std::size_t matches = 0;
  for (int file = 0; file < 300; ++file) {
    const std::string bytes = random_file(rng);
    const std::string path = tree.write("f" + std::to_string(file), bytes);
    for (const std::string& keyword : kKeywords) {
      const bool expected = plain_cascade_contains(bytes, keyword);
      matches += expected;
      if (expected) {
        EXPECT_TRUE(KeywordPrefilter(to_lower_utf8(keyword)).may_contain(bytes))
            << "file " << file << " keyword " << keyword;
      }
      ASSERT_EQ(check_content_match(path, keyword), expected)
          << "file " << file << " keyword " << keyword;
    }
  }
  EXPECT_GT(matches, 1000u);  // the table must exercise matches, not only misses
}

TEST(ContentPrefilter, RulesOutFilesWithoutAnyFormOfTheKeyword) {
  struct Case {
    const char* keyword;
    std::string bytes;
    bool may_contain;
  };
  const std::vector<Case> cases = {
      {"prompt", "nothing here", false},
      {"prompt", "a PROMPT", true},
      {"prompt", "a pRoMpT", true},
      {"\xe7\x8c\xab", "\x94\x4c", true},       // Shift_JIS
      {"\xe7\x8c\xab", "\xc7\xad", true},       // EUC-JP
      {"\xe7\x8c\xab", "neko", false},
      {"k", "\xe2\x84\xaa", true},              // KELVIN SIGN lower-cases to k
      {"\xc3\xa9", "\xc9", true},               // É in Latin-1
      {"\xef\xbd\x81", "\x82\x60", true},       // full-width A in Shift_JIS
      {"\xcf\x82", "\xce\xa3", true},           // capital sigma can end a word as a final sigma
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeywordPrefilter(to_lower_utf8(c.keyword)).may_contain(c.bytes), c.may_contain)
        << c.keyword;
  }
}

TEST(ContentPrefilter, KeywordAcrossTheBlocksOfALargeFile) {
  TempTree tree;
  // Larger than what is read whole: the prefilter then sees the file in overlapping blocks.
  std::string bytes((9u << 20) - 3, 'x');
  bytes += "PROMPT words";
  const std::string path = tree.write("large.txt", bytes);
  EXPECT_TRUE(check_content_match(path, "prompt"));
  EXPECT_FALSE(check_content_match(path, "absent"));
  std::string across((1u << 20) - 2, 'y');
  across += "needle";
  across.resize(9u << 20, 'y');
  EXPECT_TRUE(check_content_match(tree.write("across.txt", across), "NEEDLE"));
}

}  // namespace
}  // namespace tandrel
