// The Office matcher looks at each part's inflated bytes before it decodes them, and reads a part
// in full only where the keyword's forms could be. These tests hold its answers to a plain
// reading: each part decoded whole (invalid bytes dropped), lower-cased, searched.

#include "fixture_files.h"

#include "search/content_match.h"
#include "search/text_case.h"
#include "search/utf8_scan.h"
#include "search/zip_entries.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using testing::TempTree;
using testing::make_zip;

// The valid UTF-8 of `bytes`, every byte that is not part of a well-formed character dropped.
std::string lenient_utf8(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Utf8Scan scan = scan_utf8(bytes.data() + at, bytes.size() - at);
    out.append(bytes, at, scan.valid);
    at += scan.valid;
    if (at < bytes.size() && !scan.cut) ++at;
    if (scan.cut) break;
  }
  return out;
}

bool plain_parts_contain(const std::vector<std::string>& parts, const std::string& keyword) {
  const std::string keyword_lower = to_lower_utf8(keyword);
  for (const std::string& part : parts) {
    if (to_lower_utf8(lenient_utf8(part)).find(keyword_lower) != std::string::npos) return true;
  }
  return false;
}

const std::vector<std::string>& pieces() {
  static const std::vector<std::string> p = {
      "<w:t>", "</w:t>", "<a:t xml:space=\"preserve\">", "cat", "CAT", "Cat ", "the ", "needle",
      "NEEDLE", "nEeDlE", "kelvin", "is", " ", "\n", "\r\n", "&amp;", "&lt;",
      "\xe7\x8c\xab", "\xe8\xa1\xa8\xe7\xa4\xba", "\xe3\x82\xa2", "\xef\xbc\xa1\xef\xbc\xa2",
      "\xef\xbd\x81\xef\xbd\x82", "\xe2\x84\xaa", "\xc4\xb0", "\xcf\x83", "\xc3\xa9", "\xc3\x89",
      "\xc3\x9f", "STRASSE", "\xe6\x97\xa5\xe6\x9c\xac", "i\xcc\x87", "\xf0\x9f\x98\x80"};
  return p;
}

// Bytes that are no well-formed UTF-8 here: stray continuation bytes, a cut character, an
// overlong form, a surrogate.
const std::vector<std::string> kBad = {"\x80", "\xff", "\xe3\x81", "\xc0\xaf", "\xed\xa0\x80",
                                       "\xf0\x9f"};

const std::vector<std::string> kKeywords = {
    "cat", "needle", "Needle", "k", "kelvin", "i", "is", "w:t", "\xc3\xa9", "stra\xc3\x9f" "e",
    "\xcf\x83", "\xe7\x8c\xab", "\xe8\xa1\xa8\xe7\xa4\xba", "\xe3\x82\xa2",
    "\xef\xbc\xa1\xef\xbc\xa2", "\xe6\x97\xa5", "i\xcc\x87", "\xf0\x9f\x98\x80", "nee" "\xe7\x8c\xab"};

// A part: mostly small; some longer than one inflated piece (64 KiB), with a keyword or an
// invalid byte placed across the seam between two pieces.
std::string random_part(std::mt19937& rng) {
  const std::size_t target = rng() % 5 == 0 ? 65536 + rng() % 70000 : rng() % 400;
  std::string bytes;
  while (bytes.size() < target) bytes += pieces()[rng() % pieces().size()];
  if (bytes.size() > 65536 && rng() % 2) {
    const std::string& word = kKeywords[rng() % kKeywords.size()];
    const std::size_t before = 1 + rng() % word.size();
    bytes.insert(65536 - std::min<std::size_t>(before, word.size() - 1), word);
  }
  // Invalid bytes anywhere: at the start, at a seam, between the letters of a word.
  const int bad = rng() % 3 == 0 ? 1 + int(rng() % 3) : 0;
  for (int i = 0; i < bad && !bytes.empty(); ++i) {
    const std::size_t at = bytes.size() > 65536 && rng() % 2 ? 65535 + rng() % 3 : rng() % bytes.size();
    bytes.insert(std::min(at, bytes.size()), kBad[rng() % kBad.size()]);
  }
  return bytes;
}

TEST(OfficeDifferential, AnswersAsThePlainReadingOfEachPart) {
  TempTree tree;
  std::mt19937 rng(20270117);
  std::size_t matches = 0, misses = 0;
  for (int document = 0; document < 120; ++document) {
    const int kind = document % 3;
    std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml", "<Types>needle cat</Types>"}};
    std::vector<std::string> searched;
    const char* extension = kind == 0 ? ".docx" : kind == 1 ? ".xlsx" : ".pptx";
    if (kind == 0) {
      searched.push_back(random_part(rng));
      entries.emplace_back("word/document.xml", searched.back());
      entries.emplace_back("word/styles.xml", "<w:styles>\xe7\x8c\xab needle</w:styles>");
    } else if (kind == 1) {
      searched.push_back(random_part(rng));
      entries.emplace_back("xl/sharedStrings.xml", searched.back());
      entries.emplace_back("xl/worksheets/sheet1.xml", "<c>kelvin</c>");
    } else {
      const int slides = 1 + int(rng() % 4);
      for (int s = 0; s < slides; ++s) {
        searched.push_back(random_part(rng));
        entries.emplace_back("ppt/slides/slide" + std::to_string(s + 1) + ".xml", searched.back());
      }
      entries.emplace_back("ppt/notesSlides/notesSlide1.xml", "needle");
    }
    const std::string path = tree.write("d" + std::to_string(document) + extension, make_zip(entries));
    for (const std::string& keyword : kKeywords) {
      const bool expected = plain_parts_contain(searched, keyword);
      (expected ? matches : misses) += 1;
      ASSERT_EQ(check_content_match(path, keyword), expected)
          << "document " << document << extension << " keyword " << keyword;
    }
  }
  EXPECT_GT(matches, 300u);  // both answers must be exercised
  EXPECT_GT(misses, 300u);
}

// The cases that a look at the bytes alone would get wrong.
TEST(OfficeDifferential, InvalidBytesThatJoinAKeywordStillMatch) {
  TempTree tree;
  struct Case {
    const char* label;
    std::string part;
    const char* keyword;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"a stray byte inside the word", "<w:t>nee\x80" "dle</w:t>", "needle", true},
      {"a cut character inside the word", "<w:t>ne\xe3\x81" "edle</w:t>", "needle", true},
      {"an overlong slash inside", "<w:t>\xe7\x8c\xc0\xaf", "\xe7\x8c\xab", false},
      {"capital letters", "<w:t>NEEDLE</w:t>", "needle", true},
      {"kelvin sign for k", "<w:t>\xe2\x84\xaa" "elvin</w:t>", "kelvin", true},
      {"dotted capital I", "<w:t>\xc4\xb0</w:t>", "i\xcc\x87", true},
      {"tags are searched as they are", "<w:document><w:t>x</w:t>", "w:document", true},
      {"absent", "<w:t>haystack</w:t>", "needle", false},
  };
  for (const Case& c : cases) {
    const std::string path = tree.write(
        "c.docx", make_zip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", c.part}}));
    EXPECT_EQ(check_content_match(path, c.keyword), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace tandrel
