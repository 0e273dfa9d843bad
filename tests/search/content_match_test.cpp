/*
 * Checks check_content_match, the strict decoders and the lower-casing it relies on, each against
 * fixed inputs written into a TempTree. Office files are built with make_zip and show which ZIP
 * entries are searched, and that a keyword split across a 64 KiB chunk is still found. Text files
 * show which encoding the cascade settles on, how the wave-dash code maps in each encoding, and
 * that a keyword across a block boundary is found. decode_strict is tested alone, and the
 * file-reading limits close the file.
 */
#include "fixture_files.h"

#include "search/content_match.h"
#include "search/text_cascade.h"
#include "search/text_case.h"

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

using testing::TempTree;
using testing::make_zip;

const std::string kNihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 日本語 in UTF-8
// The two time strings differ only in the dash character, so a match tells which mapping the
// decoder chose for the file's wave-dash code.
const std::string kWaveDashTime = "10\xe3\x80\x9c" "12\xe6\x99\x82";   // 10〜12時, U+301C
const std::string kFullTildeTime = "10\xef\xbd\x9e" "12\xe6\x99\x82";  // 10～12時, U+FF5E

TEST(ContentMatch, EmptyKeywordMatchesWithoutTouchingTheFile) {
  // An empty keyword matches before the path is looked at, so even a path that does not exist
  // gives true.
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
  // Tags are searched as raw text, so "w:t" matches, while text split over two runs does not join.
  // In xlsx only shared strings count, not cell values or formulas. In pptx only slides count, not
  // notes or layouts. The extension is matched ignoring case, and a bare ".docx" name is read as
  // plain text. A .docx that is not an archive, or a missing file, gives false, with no fallback
  // to plain text.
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
  const std::vector<std::pair<std::string, std::string>> documents = {
      {".docx", "word/document.xml"}, {".xlsx", "xl/sharedStrings.xml"},
      {".pptx", "ppt/slides/slide1.xml"}};
  // Put the keyword so that the 64 KiB boundary falls inside it, once between ASCII letters and
  // once inside a multi-byte character.
  for (const auto& [extension, entry] : documents) {
    // The keyword starts at 65536 - cut_offset. With 1 the boundary falls between A and B. With 3
    // and 4 it falls after one and after two bytes of the first three-byte character.
    for (size_t cut_offset : {size_t(3), size_t(4), size_t(1)}) {
      const std::string keyword = "ab" + kNihongo + "cd";
      std::string xml(65536 - cut_offset, 'x');
      xml += "AB" + kNihongo + "CD";
      xml += std::string(1000, 'y');
      const std::string file = tree.write("cut" + std::to_string(cut_offset) + extension,
                                          make_zip({{entry, xml}}));
      EXPECT_TRUE(check_content_match(file, keyword)) << extension << " " << cut_offset;
      // The prefix is the same but the last letter differs, so a hit cannot come from the part
      // before the boundary alone.
      EXPECT_FALSE(check_content_match(file, "ab" + kNihongo + "ce"))
          << extension << " " << cut_offset;
    }
  }
}

TEST(ContentMatch, InvalidBytesInAnEntryAreDropped) {
  TempTree tree;
  const std::string file =
      tree.write("bad.docx", make_zip({{"word/document.xml", "caf\xff\xfe" "e ok"}}));
  // The two invalid bytes are dropped, not replaced, so "caf" and "e ok" join into "cafe ok".
  EXPECT_TRUE(check_content_match(file, "cafe ok"));
}

TEST(ContentMatch, TextEncodingCascade) {
  TempTree tree;
  // 日本語 and ① in the legacy encodings.
  const std::string sjis = "abc \x93\xfa\x96\x7b\x8c\xea def\r\nsecond line";
  const std::string cp932_only = "\x87\x40 \x93\xfa\x96\x7b\x8c\xea";  // ① is a CP932 extension
  const std::string eucjp = "\xc6\xfc\xcb\xdc\xb8\xec text";
  const std::string latin1 = "Caf\xe9 cr\xe8me";
  // 受付は10〜12時 with the wave dash 0x8160 / 0xA1C1; the CP932 file also holds ①, which only
  // CP932 has.
  const std::string sjis_wave = "\x8e\xf3\x95\x74\x82\xcd" "10\x81\x60" "12\x8e\x9e";
  const std::string cp932_wave = sjis_wave + " \x87\x40";
  // The only CP932-only character sits after 100000 bytes, and everything before it also reads as
  // Shift_JIS. The encoding choice must therefore look past the start of the file.
  const std::string cp932_late = sjis_wave + std::string(100000, 'x') + "\x87\x40";
  const std::string eucjp_wave = "\xbc\xf5\xc9\xd5\xa4\xcf" "10\xa1\xc1" "12\xbb\xfe";
  const std::string eucjp_tilde = "\xc6\xfc a\x8f\xa2\xb7" "b";
  struct Case {
    const char* label;
    std::string bytes;
    std::string keyword;
    bool expected;
  };
  // In the Latin-1 upper-case case, the lone \x81 before a space stops the file from reading as
  // Shift_JIS. Without it, the next case's É byte is taken as half-width kana and café is not
  // found. A keyword holding a line break never matches.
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
      {"shift_jis wave dash is the JIS one", sjis_wave, kWaveDashTime, true},
      {"shift_jis wave dash is not the full-width tilde", sjis_wave, kFullTildeTime, false},
      {"cp932 file keeps the full-width tilde", cp932_wave, kFullTildeTime, true},
      {"cp932 file has no JIS wave dash", cp932_wave, kWaveDashTime, false},
      {"cp932 file whose own character comes late", cp932_late, kFullTildeTime, true},
      {"cp932 file whose own character comes late has no JIS wave dash", cp932_late,
       kWaveDashTime, false},
      {"euc-jp wave dash is the JIS one", eucjp_wave, kWaveDashTime, true},
      {"euc-jp wave dash is not the full-width tilde", eucjp_wave, kFullTildeTime, false},
      {"euc-jp JIS X 0212 tilde is the ASCII one", eucjp_tilde, "a~b", true},
  };
  // Each case overwrites the same case.txt, so no earlier case's file is read.
  for (const auto& c : cases) {
    const std::string file = tree.write("case.txt", c.bytes);
    EXPECT_EQ(check_content_match(file, c.keyword), c.expected) << c.label;
  }
}

TEST(ContentMatch, KeywordAcrossTheBlockBoundaryOfATextFile) {
  TempTree tree;
  // 見積は10〜12時 in each encoding; the block boundary falls at every byte of its first
  // characters, inside them and between them.
  struct Encoded {
    const char* label;
    std::string bytes;
  };
  const std::vector<Encoded> encodings = {
      {"utf-8", "\xe8\xa6\x8b\xe7\xa9\x8d\xe3\x81\xaf" "10\xe3\x80\x9c" "12\xe6\x99\x82"},
      {"shift_jis", "\x8c\xa9\x90\xcf\x82\xcd" "10\x81\x60" "12\x8e\x9e"},
      {"euc-jp", "\xb8\xab\xc0\xd1\xa4\xcf" "10\xa1\xc1" "12\xbb\xfe"},
  };
  // The keyword is the UTF-8 form of the encoded text, using the JIS wave dash that all three
  // encodings decode to.
  const std::string keyword = "\xe8\xa6\x8b\xe7\xa9\x8d\xe3\x81\xaf" + kWaveDashTime;
  for (const auto& encoded : encodings) {
    for (size_t before_boundary = 1; before_boundary <= 7; ++before_boundary) {
      // The encoded text starts before_boundary bytes before TEXT_BLOCK_BYTES. For example, with 4
      // the first two Shift_JIS characters lie wholly before the boundary, while in UTF-8 one
      // character and one byte of the next do.
      std::string bytes(TEXT_BLOCK_BYTES - before_boundary, 'x');
      bytes += encoded.bytes + "\n";
      const std::string file = tree.write("boundary.txt", bytes);
      EXPECT_TRUE(check_content_match(file, keyword)) << encoded.label << " " << before_boundary;
      // The encoded text ends in a newline, so a keyword with x appended can never match.
      EXPECT_FALSE(check_content_match(file, keyword + "x")) << encoded.label << " " << before_boundary;
    }
  }
}

TEST(ContentMatch, StrictDecoders) {
  // Expected UTF-8, or nothing when the bytes are not text in that encoding.
  struct Case {
    const char* label;
    std::string bytes;
    TextEncoding encoding;
    std::optional<std::string> expected;
  };
  // The Shift_JIS and EUC-JP rows for the same JIS characters expect the same UTF-8, while the
  // CP932 rows for those codes expect other characters.
  const std::vector<Case> cases = {
      {"shift_jis kanji", "\x93\xfa", TextEncoding::ShiftJis, "\xe6\x97\xa5"},
      {"shift_jis half-width kana", "\xb1", TextEncoding::ShiftJis, "\xef\xbd\xb1"},
      {"shift_jis has no NEC row", "\x87\x40", TextEncoding::ShiftJis, std::nullopt},
      {"shift_jis has no IBM rows", "\xfa\x40", TextEncoding::ShiftJis, std::nullopt},
      {"shift_jis has no user rows", "\xf0\x40", TextEncoding::ShiftJis, std::nullopt},
      {"shift_jis cut lead byte", "a\x93", TextEncoding::ShiftJis, std::nullopt},
      {"shift_jis 0x8160", "\x81\x60", TextEncoding::ShiftJis, "\xe3\x80\x9c"},     // 〜
      {"shift_jis 0x8161", "\x81\x61", TextEncoding::ShiftJis, "\xe2\x80\x96"},     // ‖
      {"shift_jis 0x817C", "\x81\x7c", TextEncoding::ShiftJis, "\xe2\x88\x92"},     // −
      {"shift_jis 0x8191", "\x81\x91", TextEncoding::ShiftJis, "\xc2\xa2"},          // ¢
      {"shift_jis 0x8192", "\x81\x92", TextEncoding::ShiftJis, "\xc2\xa3"},          // £
      {"shift_jis 0x81CA", "\x81\xca", TextEncoding::ShiftJis, "\xc2\xac"},          // ¬
      {"cp932 NEC row", "\x87\x40", TextEncoding::Cp932, "\xe2\x91\xa0"},           // ①
      {"cp932 0x8160", "\x81\x60", TextEncoding::Cp932, "\xef\xbd\x9e"},            // ～
      {"cp932 0x8161", "\x81\x61", TextEncoding::Cp932, "\xe2\x88\xa5"},            // ∥
      {"cp932 0x817C", "\x81\x7c", TextEncoding::Cp932, "\xef\xbc\x8d"},            // －
      {"cp932 0x8191", "\x81\x91", TextEncoding::Cp932, "\xef\xbf\xa0"},            // ￠
      {"cp932 0x8192", "\x81\x92", TextEncoding::Cp932, "\xef\xbf\xa1"},            // ￡
      {"cp932 0x81CA", "\x81\xca", TextEncoding::Cp932, "\xef\xbf\xa2"},            // ￢
      {"cp932 control codes stay ASCII", "\x1a\x1c\x7f", TextEncoding::Cp932, "\x1a\x1c\x7f"},
      {"euc-jp kanji", "\xc6\xfc", TextEncoding::EucJp, "\xe6\x97\xa5"},
      {"euc-jp half-width kana", "\x8e\xb1", TextEncoding::EucJp, "\xef\xbd\xb1"},
      {"euc-jp JIS X 0212", "\x8f\xb0\xa1", TextEncoding::EucJp, "\xe4\xb8\x82"},  // 丂
      {"euc-jp 0xA1C1", "\xa1\xc1", TextEncoding::EucJp, "\xe3\x80\x9c"},
      {"euc-jp 0xA1C2", "\xa1\xc2", TextEncoding::EucJp, "\xe2\x80\x96"},
      {"euc-jp 0xA1DD", "\xa1\xdd", TextEncoding::EucJp, "\xe2\x88\x92"},
      {"euc-jp 0xA1F1", "\xa1\xf1", TextEncoding::EucJp, "\xc2\xa2"},
      {"euc-jp 0xA1F2", "\xa1\xf2", TextEncoding::EucJp, "\xc2\xa3"},
      {"euc-jp 0xA2CC", "\xa2\xcc", TextEncoding::EucJp, "\xc2\xac"},
      {"euc-jp 0x8FA2B7", "\x8f\xa2\xb7", TextEncoding::EucJp, "~"},
      {"euc-jp has no NEC row", "\xad\xa1", TextEncoding::EucJp, std::nullopt},
      {"euc-jp has no IBM rows", "\xf9\xa1", TextEncoding::EucJp, std::nullopt},
      {"euc-jp has no IBM rows (last)", "\xfc\xa1", TextEncoding::EucJp, std::nullopt},
      {"euc-jp has no IBM rows in JIS X 0212", "\x8f\xf3\xa1", TextEncoding::EucJp, std::nullopt},
      {"euc-jp has no IBM rows in JIS X 0212 (last)", "\x8f\xf4\xa1", TextEncoding::EucJp,
       std::nullopt},
      {"euc-jp has no vendor kana", "\x8e\xe0", TextEncoding::EucJp, std::nullopt},
      {"euc-jp has no C1 controls", "\x85", TextEncoding::EucJp, std::nullopt},
      {"euc-jp cut JIS X 0212", "\x8f\xb0", TextEncoding::EucJp, std::nullopt},
      {"latin-1", "\xe9\xff", TextEncoding::Latin1, "\xc3\xa9\xc3\xbf"},
      {"utf-8 overlong", "\xc0\xaf", TextEncoding::Utf8, std::nullopt},
      {"utf-8 surrogate", "\xed\xa0\x80", TextEncoding::Utf8, std::nullopt},
      {"utf-8 above U+10FFFF", "\xf4\x90\x80\x80", TextEncoding::Utf8, std::nullopt},
      {"utf-8 cut character", "\xe6\x97", TextEncoding::Utf8, std::nullopt},
  };
  // out is compared only when decoding succeeded; a decoder that wrongly refuses already fails the
  // ok check.
  for (const auto& c : cases) {
    std::string out;
    const bool ok = decode_strict(c.bytes, c.encoding, out);
    EXPECT_EQ(ok, c.expected.has_value()) << c.label;
    if (ok && c.expected) EXPECT_EQ(out, *c.expected) << c.label;
  }
}

TEST(ContentMatch, SizeLimitOfTextFiles) {
  TempTree tree;
  const std::string at_limit = tree.path("at_limit.txt");
  const std::string over_limit = tree.path("over_limit.txt");
  // The two files differ by one byte: one is exactly MAX_TEXT_SEARCH_BYTES long, the other one
  // byte over. The keyword sits in the last six bytes of each, so only a read of the whole file
  // finds it.
  for (const auto& [path, size] : {std::pair{at_limit, MAX_TEXT_SEARCH_BYTES},
                                   std::pair{over_limit, MAX_TEXT_SEARCH_BYTES + 1}}) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size - 6), 0);  // sparse zeros, then the keyword at the very end
    ASSERT_EQ(pwrite(fd, "needle", 6, size - 6), 6);
    close(fd);
  }
  EXPECT_TRUE(check_content_match(at_limit, "needle"));
  // At one byte over the limit the file is not searched, so the keyword at its end is not found.
  EXPECT_FALSE(check_content_match(over_limit, "needle"));
}

TEST(ContentMatch, OnlyRegularFilesAreRead) {
  TempTree tree;
  const std::string fifo = tree.path("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(check_content_match(fifo, "anything"));  // would block forever if opened
  // /dev/zero is a character device with no end, and the tree root is a directory; each gives
  // false.
  EXPECT_FALSE(check_content_match("/dev/zero", "anything"));
  EXPECT_FALSE(check_content_match(tree.root(), "anything"));
}

}  // namespace
}  // namespace tandrel

namespace tandrel {
namespace {

// Lower-casing uses full mappings, one character to several where needed, and context for a final
// sigma. It never composes or decomposes, and leaves bytes that are not valid UTF-8 as they are.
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
