#include "fixture_files.h"

#include "search/content_match.h"
#include "search/text_cascade.h"
#include "search/text_case.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

using testing::TempTree;
using testing::make_zip;

const std::string kNihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 日本語 in UTF-8

TEST(ContentMatch, EmptyKeywordMatchesWithoutTouchingTheFile) {
  EXPECT_TRUE(check_content_match("/does/not/exist", ""));
}

TEST(ContentMatch, OfficeEntriesAndBranches) {
  TempTree tree;
  const std::string docx = make_zip({{"[Content_Types].xml", "<Types/>"},
                                     {"word/document.xml", "<w:t>Quarterly REPORT</w:t><w:t>Sp</w:t><w:t>lit</w:t>"}});
  const std::string xlsx = make_zip({{"xl/worksheets/sheet1.xml", "<c><v>4242</v><f>SUM(A1)</f></c>"},
                                     {"xl/sharedStrings.xml", "<si><t>Budget</t></si>"}});
  const std::string pptx = make_zip({{"ppt/slides/slide1.xml", "<a:t>intro</a:t>"},
                                     {"ppt/notesSlides/notesSlide1.xml", "<a:t>secret note</a:t>"},
                                     {"ppt/slideLayouts/slideLayout1.xml", "<a:t>layout text</a:t>"},
                                     {"ppt/slides/slide2.xml", "<a:t>closing words</a:t>"}});
  tree.write("a.docx", docx);
  tree.write("UPPER.DOCX", docx);
  tree.write("b.xlsx", xlsx);
  tree.write("c.pptx", pptx);
  tree.write(".docx", "plain text mentioning report");
  tree.write("fake.docx", "report but not a zip archive");
  struct Case {
    const char* file;
    const char* keyword;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"a.docx", "report", true},          {"a.docx", "Quarterly Report", true},
      {"a.docx", "w:t", true},             {"a.docx", "split", false},
      {"UPPER.DOCX", "quarterly", true},   {"b.xlsx", "budget", true},
      {"b.xlsx", "4242", false},           {"b.xlsx", "sum(", false},
      {"c.pptx", "closing", true},         {"c.pptx", "secret", false},
      {"c.pptx", "layout", false},         {".docx", "mentioning", true},
      {"fake.docx", "report", false},      {"missing.docx", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_content_match(tree.path(c.file), c.keyword), c.expected)
        << c.file << " / " << c.keyword;
  }
}

TEST(ContentMatch, KeywordAcrossTheChunkBoundaryOfAnEntry) {
  TempTree tree;
  // Put the keyword so that the 64 KiB boundary falls inside it, once between ASCII letters and
  // once inside a multi-byte character.
  for (size_t cut_offset : {size_t(3), size_t(4), size_t(1)}) {
    const std::string keyword = "ab" + kNihongo + "cd";
    std::string xml(65536 - cut_offset, 'x');
    xml += "AB" + kNihongo + "CD";
    xml += std::string(1000, 'y');
    const std::string file = tree.write("cut" + std::to_string(cut_offset) + ".docx",
                                        make_zip({{"word/document.xml", xml}}));
    EXPECT_TRUE(check_content_match(file, keyword)) << cut_offset;
    EXPECT_FALSE(check_content_match(file, "ab" + kNihongo + "ce")) << cut_offset;
  }
}

TEST(ContentMatch, InvalidBytesInAnEntryAreDropped) {
  TempTree tree;
  const std::string file =
      tree.write("bad.docx", make_zip({{"word/document.xml", "caf\xff\xfe" "e ok"}}));
  EXPECT_TRUE(check_content_match(file, "cafe ok"));
}

TEST(ContentMatch, TextEncodingCascade) {
  TempTree tree;
  // 日本語 and ① in the legacy encodings.
  const std::string sjis = "abc \x93\xfa\x96\x7b\x8c\xea def\r\nsecond line";
  const std::string cp932_only = "\x87\x40 \x93\xfa\x96\x7b\x8c\xea";  // ① is a CP932 extension
  const std::string eucjp = "\xc6\xfc\xcb\xdc\xb8\xec text";
  const std::string latin1 = "Caf\xe9 cr\xe8me";
  struct Case {
    const char* label;
    std::string bytes;
    std::string keyword;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"utf-8 ignoring case", "Hello WORLD\nnext", "world", true},
      {"utf-8 without the keyword", "Hello\n" + kNihongo, "absent", false},
      {"utf-8 japanese", "x " + kNihongo + " y", kNihongo, true},
      {"shift_jis japanese", sjis, kNihongo, true},
      {"keyword never spans a line break", "Hello\nWorld", "hello\nworld", false},
      {"cp932 extension", cp932_only, "\xe2\x91\xa0", true},
      {"euc-jp", eucjp, kNihongo, true},
      {"latin-1", latin1, "caf\xc3\xa9", true},
      {"latin-1 upper case", "CAF\xc9 \x81 ", "caf\xc3\xa9", true},
      {"latin-1 bytes that read as Shift_JIS kana stay kana", "CAF\xc9", "caf\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    const std::string file = tree.write("case.txt", c.bytes);
    EXPECT_EQ(check_content_match(file, c.keyword), c.expected) << c.label;
  }
}

TEST(ContentMatch, StrictDecoders) {
  std::string out;
  EXPECT_FALSE(decode_strict("\x87\x40", TextEncoding::ShiftJis, out)) << "CP932 only";
  out.clear();
  EXPECT_TRUE(decode_strict("\x87\x40", TextEncoding::Cp932, out));
  EXPECT_EQ(out, "\xe2\x91\xa0");
  out.clear();
  EXPECT_TRUE(decode_strict("\x93\xfa", TextEncoding::ShiftJis, out));
  EXPECT_EQ(out, "\xe6\x97\xa5");
  for (const char* bad_utf8 : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x97"}) {
    out.clear();
    EXPECT_FALSE(decode_strict(bad_utf8, TextEncoding::Utf8, out));
  }
}

TEST(ContentMatch, SizeLimitOfTextFiles) {
  TempTree tree;
  const std::string at_limit = tree.path("at_limit.txt");
  const std::string over_limit = tree.path("over_limit.txt");
  for (const auto& [path, size] : {std::pair{at_limit, MAX_TEXT_SEARCH_BYTES},
                                   std::pair{over_limit, MAX_TEXT_SEARCH_BYTES + 1}}) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size - 6), 0);  // sparse zeros, then the keyword at the very end
    ASSERT_EQ(pwrite(fd, "needle", 6, size - 6), 6);
    close(fd);
  }
  EXPECT_TRUE(check_content_match(at_limit, "needle"));
  EXPECT_FALSE(check_content_match(over_limit, "needle"));
}

TEST(ContentMatch, OnlyRegularFilesAreRead) {
  TempTree tree;
  const std::string fifo = tree.path("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(check_content_match(fifo, "anything"));  // would block forever if opened
  EXPECT_FALSE(check_content_match("/dev/zero", "anything"));
  EXPECT_FALSE(check_content_match(tree.root(), "anything"));
}

}  // namespace
}  // namespace tandrel

namespace tandrel {
namespace {

TEST(LowerCase, FullMappingWithoutNormalisation) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IMG_0001.JPG", "img_0001.jpg"},
      {"Stra\xc3\x9f" "E", "stra\xc3\x9f" "e"},                         // ß stays
      {"\xc4\xb0stanbul", "i\xcc\x87stanbul"},                          // İ -> i + dot above
      {"\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x82"},         // ΣΑΣ -> σας
      {"\xef\xbc\xa1\xef\xbc\xa2", "\xef\xbd\x81\xef\xbd\x82"},         // full-width ＡＢ
      {"\xe8\xa6\x8b\xe7\xa9\x8d" "ABC", "\xe8\xa6\x8b\xe7\xa9\x8d" "abc"},  // 見積ABC
      {"E\xcc\x81", "e\xcc\x81"},                                       // decomposed stays decomposed
      {"BAD_\x93\xfa\xff.TXT", "bad_\x93\xfa\xff.txt"},                 // ill-formed bytes pass through
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_lower_utf8(input), expected) << input;
}

}  // namespace
}  // namespace tandrel
