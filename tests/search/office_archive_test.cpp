// Office documents that lie about their content: overlapping entries, entries that yield more or
// less than they declare, and documents that decompress to more than the budget.

#include "fixture_files.h"

#include "search/content_match.h"
#include "search/office_text.h"
#include "search/zip_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using testing::TempTree;
using testing::make_zip;

std::uint32_t get32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void put16(std::string& bytes, size_t at, std::uint32_t value) {
  for (int i = 0; i < 2; ++i) bytes[at + i] = char(value >> (8 * i));
}

void put32(std::string& bytes, size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

// Offsets in an archive that make_zip wrote: no archive comment, no extra fields.
constexpr size_t END_RECORD_BYTES = 22;
size_t central_directory_offset(const std::string& zip) {
  return get32(zip, zip.size() - END_RECORD_BYTES + 16);
}

// The overlapping-entry bomb: `count` central entries that all point at the one local header and
// deflate stream of a single 4 MiB slide, so that a 20 KB file would yield 800 MiB. With
// `same_name` every entry has the slide's own name; otherwise each has its own.
std::string overlap_bomb(size_t count, bool same_name) {
  const std::string one = make_zip({{"ppt/slides/slide1.xml", std::string(4 << 20, 'a')}});
  const size_t directory = central_directory_offset(one);
  const std::string entry = one.substr(directory, one.size() - END_RECORD_BYTES - directory);
  const size_t fixed = 46;  // central entry without its name
  std::string bomb = one.substr(0, directory);
  for (size_t i = 0; i < count; ++i) {
    const std::string name =
        same_name ? "ppt/slides/slide1.xml" : "ppt/slides/slide" + std::to_string(i + 1) + ".xml";
    std::string copy = entry.substr(0, fixed) + name;
    put16(copy, 28, std::uint32_t(name.size()));
    bomb += copy;
  }
  std::string end = one.substr(one.size() - END_RECORD_BYTES);
  put16(end, 8, std::uint32_t(count));
  put16(end, 10, std::uint32_t(count));
  put32(end, 12, std::uint32_t(bomb.size() - directory));
  bomb += end;
  return bomb;
}

// The archive with the first entry's uncompressed size declared as `size`, in both its local
// header and its central entry, so that the two still agree.
std::string with_declared_size(std::string zip, std::uint32_t size) {
  put32(zip, 22, size);
  put32(zip, central_directory_offset(zip) + 24, size);
  return zip;
}

TEST(OfficeArchive, OverlappingEntriesAreNoMatchAndAreNotRead) {
  TempTree tree;
  for (const bool same_name : {false, true}) {
    const std::string bomb = overlap_bomb(200, same_name);
    ASSERT_LT(bomb.size(), 32u * 1024) << same_name;
    const std::string file = tree.write("bomb.pptx", bomb);
    EXPECT_FALSE(ZipEntries(file).is_open()) << same_name;
    EXPECT_FALSE(check_content_match(file, "zzqx")) << same_name;
    EXPECT_FALSE(check_content_match(file, "aaaa")) << same_name;  // the slide's own text
  }
}

TEST(OfficeArchive, EntriesThatDisagreeWithTheirDeclaredSizeAreNoMatch) {
  TempTree tree;
  const std::string slide(200000, 'x');
  const std::string deck = make_zip({{"ppt/slides/slide1.xml", slide},
                                     {"ppt/slides/slide2.xml", "second needle"}});
  struct Case {
    const char* label;
    std::string bytes;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"as declared", deck, true},
      {"longer than declared", with_declared_size(deck, 1000), false},
      {"shorter than declared: the next slide is not reached",
       with_declared_size(deck, std::uint32_t(slide.size() + 1)), false},
  };
  for (const auto& c : cases) {
    const std::string file = tree.write("deck.pptx", c.bytes);
    EXPECT_EQ(check_content_match(file, "needle"), c.expected) << c.label;
  }
}

TEST(OfficeArchive, DecompressedBudgetCoversAllEntries) {
  TempTree tree;
  // Three slides of 1 MiB each; the keyword ends the third, so finding it takes exactly 3 MiB.
  const size_t slide_bytes = 1 << 20;
  const std::string filler(slide_bytes, 'x');
  const std::string last = std::string(slide_bytes - 6, 'x') + "needle";
  const std::string file = tree.write(
      "deck.pptx", make_zip({{"ppt/slides/slide1.xml", "first " + filler.substr(6)},
                             {"ppt/slides/slide2.xml", filler},
                             {"ppt/slides/slide3.xml", last}}));
  struct Case {
    const char* keyword;
    std::uint64_t budget;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"needle", 3 * slide_bytes, true},
      {"needle", 3 * slide_bytes - 1, false},
      {"needle", 2 * slide_bytes, false},
      {"first", ZipEntries::CHUNK_BYTES, true},  // found before the budget runs out
      {"first", 3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(office_document_contains(file, ".pptx", c.keyword, c.budget), c.expected)
        << c.keyword << " " << c.budget;
  }
  EXPECT_TRUE(check_content_match(file, "needle"));
}

}  // namespace
}  // namespace tandrel
