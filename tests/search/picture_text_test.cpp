/*
 * Tests that text embedded in pictures is found: PNG, JPEG and WebP images are built byte by byte
 * from small helpers, and each is passed either to read_picture_text or, after TempTree writes it
 * to disk, to check_content_match. The PNG helpers wrap data in chunks, and the JPEG and WebP
 * helpers wrap it in segments and RIFF chunks. The exif builder lays out a TIFF structure whose
 * offsets must match the order in which it concatenates its parts. Other tests hold the reader to
 * its limits: decompressed text per chunk, total text, chunk count, damaged structures, and the
 * 200-character description picked by picture_description.
 */
#include "fixture_files.h"

#include "search/content_match.h"
#include "search/picture_text.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>

namespace tandrel {
namespace {

using testing::TempTree;

const std::string kPng("\x89PNG\r\n\x1a\n", 8);
const std::string kIhdr("\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 13);
// A one-byte NUL string, so that `+` can place the NUL separators of chunk fields; a bare "\0"
// literal would add nothing.
const std::string kNul(1, '\0');
const std::string kCat = "\xe7\x8c\xab";  // 猫 in UTF-8
const std::string kSunset = "\xe5\xa4\x95\xe7\x84\xbc\xe3\x81\x91";  // 夕焼け

// Most significant byte first; for example, be32(13) gives 00 00 00 0D. The 16-bit helpers below
// keep only the low two bytes of their argument.
std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string le32(std::uint32_t v) {
  return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string be16(std::uint32_t v) { return {char(v >> 8), char(v)}; }

// The output is a zlib stream at level 9: compressBound gives the largest size the result can
// take, and the resize trims the string to what compress2 wrote.
std::string deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
  out.resize(size);
  return out;
}

// The length field counts only the data, not the type or the trailing four bytes, which fill the
// CRC position with fixed text. For example, chunk("IEND", "") is 12 bytes long.
std::string chunk(const std::string& type, const std::string& data) {
  return be32(std::uint32_t(data.size())) + type + data + "CRC!";
}

// Caller chunks go between IHDR and IDAT, where the text chunks in these tests sit.
std::string png(const std::string& chunks) {
  return kPng + chunk("IHDR", kIhdr) + chunks + chunk("IDAT", "pixels") + chunk("IEND", "");
}

// The iTXt fields are: keyword, NUL, compression flag (1 or 0), method byte 0, language "ja", NUL,
// an empty translated keyword, NUL, and then the text, deflated only when the flag is set.
std::string itxt(const std::string& key, const std::string& text, bool compressed) {
  return chunk("iTXt", key + kNul + (compressed ? "\x01" : kNul) + kNul + "ja" + kNul + kNul +
                           (compressed ? deflated(text) : text));
}

// Little-endian UTF-16 of a UTF-8 text of characters below U+10000.
std::string utf16(const std::u16string& text, bool big_endian) {
  std::string out;
  for (const char16_t u : text) out += big_endian ? be16(u) : le16(u);
  return out;
}

// A TIFF structure (EXIF) with IFD0 entries and an Exif IFD holding UserComment.
std::string exif(bool big_endian, const std::vector<std::pair<std::uint16_t, std::string>>& ifd0,
                 const std::string& user_comment) {
  // Both writers follow the order that the header declares, so one builder makes both "II" and
  // "MM" structures.
  auto n16 = [&](std::uint32_t v) { return big_endian ? be16(v) : le16(v); };
  auto n32 = [&](std::uint32_t v) { return big_endian ? be32(v) : le32(v); };
  // The Exif IFD pointer is an extra IFD0 entry, added only when there is a user comment.
  const std::size_t ifd0_entries = ifd0.size() + (user_comment.empty() ? 0 : 1);
  // An IFD is a 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset; for example, one
  // entry gives 18 bytes.
  const std::size_t ifd0_size = 2 + 12 * ifd0_entries + 4;
  std::string values;
  std::string entries;
  // Offsets count from the start of the TIFF header, so out-of-line values begin after the 8-byte
  // header and IFD0; with one entry that is 8 + 18 = 26.
  std::size_t values_at = 8 + ifd0_size;
  std::vector<std::pair<std::uint16_t, std::string>> all = ifd0;
  // Values follow IFD0; the Exif IFD follows the values.
  for (const auto& [tag, value] : all) {
    // Tags from 0x9C9B upward (the XP tags in these tests) are typed 1 and all others 2; in both
    // cases the count is the byte length.
    const std::uint16_t type = tag >= 0x9C9B ? 1 : 2;
    entries += n16(tag) + n16(type) + n32(std::uint32_t(value.size()));
    // A value of four bytes or fewer is stored in the entry itself, padded with zeros; a longer
    // one is replaced by an offset into the values area.
    if (value.size() <= 4) {
      entries += value + std::string(4 - value.size(), '\0');
    } else {
      // Each offset adds the bytes already placed, so values are laid out in entry order.
      entries += n32(std::uint32_t(values_at + values.size()));
      values += value;
    }
  }
  std::string exif_ifd;
  if (!user_comment.empty()) {
    // The Exif IFD starts right after the last out-of-line value.
    const std::size_t exif_ifd_at = values_at + values.size();
    // The pointer entry has type 4 and count 1, and its value is the Exif IFD's offset.
    entries += n16(0x8769) + n16(4) + n32(1) + n32(std::uint32_t(exif_ifd_at));
    // The comment data follows the Exif IFD's single entry: 2 + 12 + 4 = 18 bytes after the IFD
    // starts.
    const std::size_t comment_at = exif_ifd_at + 2 + 12 + 4;
    // UserComment has type 7 and is always stored out of line, then a next-IFD offset of 0, then
    // the comment bytes.
    exif_ifd = n16(1) + n16(0x9286) + n16(7) + n32(std::uint32_t(user_comment.size())) +
               n32(std::uint32_t(comment_at)) + n32(0) + user_comment;
  }
  // The IFD0 offset of 8 is the base that values_at assumed.
  const std::string header = big_endian ? std::string("MM\0*", 4) + be32(8)
                                        : std::string("II*\0", 4) + le32(8);
  // The parts must be joined in this order for the offsets computed above to hold.
  return header + n16(std::uint32_t(ifd0_entries)) + entries + n32(0) + values + exif_ifd;
}

// SOI comes first, then the caller's segments, then an SOS marker with length 2 followed by the
// bytes "scan", then EOI; metadata segments therefore all come before the scan.
std::string jpeg(const std::string& segments) {
  return std::string("\xFF\xD8", 2) + segments + std::string("\xFF\xDA\0\x02", 4) + "scan" +
         std::string("\xFF\xD9", 2);
}

// The two-byte length counts itself plus the data; for example, 16 data bytes give 18.
std::string segment(char marker, const std::string& data) {
  return std::string("\xFF", 1) + marker + be16(std::uint32_t(data.size() + 2)) + data;
}

// APP1 data starts with "Exif" and two NULs; the explicit length keeps both NULs.
std::string app1_exif(const std::string& tiff) {
  return segment('\xE1', std::string("Exif\0\0", 6) + tiff);
}

// The description is inserted as given, so callers can pass XML entities such as &amp; for the
// reader to decode.
std::string xmp_packet(const std::string& description) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description>"
         "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         description + "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The RIFF size counts everything after the size field, starting with "WEBP". A 6-byte VP8L chunk
// precedes the caller's chunks.
std::string webp(const std::string& chunks) {
  const std::string body = "WEBP" + std::string("VP8L", 4) + le32(6) + "pixels" + chunks;
  return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

// Data of odd length gets one NUL pad byte, which the length field does not count.
std::string riff_chunk(const std::string& type, const std::string& data) {
  return type + le32(std::uint32_t(data.size())) + data + (data.size() % 2 ? kNul : "");
}

// The keywords differ from the stored text in case or encoding, so a match requires decoding and
// lower-casing; for example, Latin-1 text is found with an upper-case UTF-8 keyword. The "zebra"
// check keeps a case from passing on a reader that matches anything.
TEST(PictureText, EachKindOfMetadataMatchesItsKeyword) {
  // "ISO-2022-JP" 猫 is JIS 0x472D.
  const std::string jis_cat = std::string("\x1b$B", 3) + "G-" + std::string("\x1b(B", 3);
  struct Case {
    const char* name;
    std::string bytes;
    std::string keyword;
  };
  const std::vector<Case> cases = {
      {"tEXt Latin-1", png(chunk("tEXt", "Comment" + kNul + "caf\xe9 au lait")), "CAF\xc3\x89"},
      {"zTXt", png(chunk("zTXt", "parameters" + kNul + kNul + deflated("a Red Fox, 8k"))), "red fox"},
      {"iTXt plain Japanese", png(itxt("prompt", "a " + kCat + " on a roof", false)), kCat},
      {"iTXt compressed Japanese", png(itxt("Description", kSunset + " sky", true)), kSunset},
      {"iTXt XMP", png(itxt("XML:com.adobe.xmp", xmp_packet(kCat + " portrait"), false)), kCat},
      {"PNG eXIf", png(chunk("eXIf", exif(false, {{0x010E, "Mountain Lake"}}, ""))), "mountain"},
      {"JPEG ImageDescription UTF-8", jpeg(app1_exif(exif(false, {{0x010E, kSunset + kNul}}, ""))), kSunset},
      {"JPEG Artist Latin-1", jpeg(app1_exif(exif(true, {{0x013B, "Ren\xe9" + kNul}}, ""))), "ren\xc3\xa9"},
      {"JPEG Copyright", jpeg(app1_exif(exif(false, {{0x8298, "Studio Aoi"}}, ""))), "studio aoi"},
      {"JPEG XPComment UTF-16LE", jpeg(app1_exif(exif(true, {{0x9C9C, utf16(u"\u732b\u3068\u72ac", false) + kNul + kNul}}, ""))), kCat},
      {"JPEG XPKeywords", jpeg(app1_exif(exif(false, {{0x9C9E, utf16(u"Harbor;Night", false)}}, ""))), "harbor"},
      {"JPEG XPTitle", jpeg(app1_exif(exif(false, {{0x9C9B, utf16(u"Title Words", false)}}, ""))), "title words"},
      {"JPEG XPSubject", jpeg(app1_exif(exif(false, {{0x9C9F, utf16(u"Subject Words", false)}}, ""))), "subject words"},
      {"UserComment ASCII", jpeg(app1_exif(exif(false, {}, std::string("ASCII\0\0\0", 8) + "Steps: 20, Sampler"))), "sampler"},
      {"UserComment UNICODE little-endian", jpeg(app1_exif(exif(false, {}, std::string("UNICODE\0", 8) + utf16(u"\u732b masterpiece", false)))), kCat + " master"},
      {"UserComment UNICODE big-endian", jpeg(app1_exif(exif(true, {}, std::string("UNICODE\0", 8) + utf16(u"\u5915\u713c\u3051", true)))), kSunset},
      {"UserComment JIS", jpeg(app1_exif(exif(false, {}, std::string("JIS\0\0\0\0\0", 8) + jis_cat))), kCat},
      {"UserComment bare JIS", jpeg(app1_exif(exif(true, {}, std::string("JIS\0\0\0\0\0", 8) + "G-"))), kCat},
      {"JPEG XMP", jpeg(segment('\xE1', std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp_packet(kSunset))), kSunset},
      {"JPEG comment", jpeg(segment('\xFE', "Scanned Postcard")), "postcard"},
      {"WebP EXIF", webp(riff_chunk("EXIF", exif(false, {}, std::string("UNICODE\0", 8) + utf16(u"\u732b", false)))), kCat},
      {"WebP XMP", webp(riff_chunk("XMP ", xmp_packet("Blue " + kCat))), "blue " + kCat},
  };
  TempTree tree;
  for (const Case& c : cases) {
    const std::string path = tree.write("picture", c.bytes);
    EXPECT_TRUE(check_content_match(path, c.keyword)) << c.name;
    EXPECT_FALSE(check_content_match(path, "zebra")) << c.name;
  }
}

// The reader is chosen by the bytes, so the file's name and extension do not change the answer.
TEST(PictureText, FoundByBytesNotByName) {
  TempTree tree;
  const std::string png_bytes = png(itxt("prompt", kCat, true));
  EXPECT_TRUE(check_content_match(tree.write("no_extension", png_bytes), kCat));
  // The raw bytes hold only the deflated form of the keyword, so this match comes from inflating
  // the zTXt chunk.
  EXPECT_TRUE(check_content_match(tree.write("named.txt", png_bytes), kCat));
  // A text file with PNG text in it is only text.
  EXPECT_FALSE(check_content_match(tree.write("text.png", "zTXt prompt " + deflated(kCat)), kCat));
}

TEST(PictureText, AsciiPromptInTextChunkMatchesAsBefore) {
  TempTree tree;
  const std::string path = tree.write(
      "ai.png", png(chunk("tEXt", "parameters" + kNul + "masterpiece, Best Quality\nSteps: 28")));
  // Both keyword cases match the stored mixed case.
  EXPECT_TRUE(check_content_match(path, "best quality"));
  EXPECT_TRUE(check_content_match(path, "STEPS: 28"));
  // The plain reading of the bytes still finds what is outside the text chunks.
  EXPECT_TRUE(check_content_match(path, "IHDR"));
}

// 32 MiB of 'a' followed by "needle" deflates to a small stream. Reading stops at
// MAX_INFLATED_CHUNK_BYTES and sets cut, so "needle", lying past the cut, is never seen.
TEST(PictureText, DecompressionBombIsCutAtItsBudget) {
  const std::string text(32u << 20, 'a');
  const std::string bomb =
      png(chunk("zTXt", "Comment" + kNul + kNul + deflated(text + "needle")));
  const PictureText read = read_picture_text(bomb);
  ASSERT_EQ(read.fields.size(), 1u);
  EXPECT_EQ(read.fields[0].text.size(), MAX_INFLATED_CHUNK_BYTES);
  EXPECT_TRUE(read.cut);
  TempTree tree;
  EXPECT_FALSE(check_content_match(tree.write("bomb.png", bomb), "needle"));
  // Text inside the budget still matches from the same file.
  EXPECT_TRUE(check_content_match(tree.path("bomb.png"), "aaaa"));
}

// Four chunks of 6 MiB each give 24 MiB; the fields together come to exactly
// MAX_PICTURE_TEXT_BYTES, so the cap applies across all chunks, not per chunk.
TEST(PictureText, TextBudgetCoversAllChunks) {
  std::string chunks;
  const std::string big(6u << 20, 'b');
  for (int i = 0; i < 4; ++i) chunks += chunk("zTXt", "Comment" + kNul + kNul + deflated(big));
  const PictureText read = read_picture_text(png(chunks));
  std::size_t total = 0;
  for (const auto& field : read.fields) total += field.text.size();
  EXPECT_EQ(total, MAX_PICTURE_TEXT_BYTES);
  EXPECT_TRUE(read.cut);
}

// 1200 tEXt chunks yield more than 990 fields but fewer than MAX_PICTURE_CHUNKS, so reading ends
// at a chunk limit and not much earlier.
TEST(PictureText, ChunkCountIsBounded) {
  std::string chunks;
  for (int i = 0; i < 1200; ++i) chunks += chunk("tEXt", "k" + kNul + "t" + std::to_string(i));
  const PictureText read = read_picture_text(png(chunks));
  EXPECT_LT(read.fields.size(), MAX_PICTURE_CHUNKS);
  EXPECT_GT(read.fields.size(), 990u);
}

TEST(PictureText, DamagedStructuresGiveNoMatchAndNoFailure) {
  // Words that the plain reading of the bytes cannot find.
  const std::string good = png(itxt("prompt", kSunset, true));
  const std::size_t itxt_at = good.find("iTXt");
  const std::string tiff = exif(false, {{0x9C9C, utf16(u"\u5915\u713c\u3051", false)}}, "");
  // Each case breaks one structure. The first is cut 20 bytes past the iTXt type, and the second
  // declares 1000 data bytes but holds 6. In the loop case, the Exif pointer at offset 8 points
  // back to IFD0 itself, so following it without tracking visited IFDs would never end.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"cut inside the chunk", good.substr(0, itxt_at + 20)},
      {"length past the end", kPng + chunk("IHDR", kIhdr) + be32(1000) + "iTXt" + "prompt"},
      {"compressed stream cut short", png(chunk("zTXt", "Comment" + kNul + kNul +
                                                            deflated(kSunset).substr(0, 6)))},
      {"iTXt without its fields", png(chunk("iTXt", "prompt" + kNul + "\x01"))},
      {"JPEG segment past the end", std::string("\xFF\xD8\xFF\xFE\x40\x00", 6) + kSunset},
      {"EXIF offset past the end", jpeg(app1_exif(tiff.substr(0, 30)))},
      {"EXIF IFD loop", jpeg(app1_exif(std::string("II*\0", 4) + le32(8) + le16(1) +
                                       le16(0x8769) + le16(4) + le32(1) + le32(8) + le32(0)))},
      {"WebP chunk past the end", webp("XMP " + le32(5000) + kSunset)},
  };
  TempTree tree;
  for (const auto& [name, bytes] : cases) {
    // Damage must give an empty field list and no exception.
    EXPECT_TRUE(read_picture_text(bytes).fields.empty()) << name;
    const std::string path = tree.write("damaged", bytes);
    EXPECT_FALSE(check_content_match(path, kSunset)) << name;
  }
}

// In the first case the Software field is skipped, and 300 three-byte characters are cut to 200
// characters, that is 600 bytes. The second shows that "parameters" wins over an earlier
// "Comment". XMP entities are decoded. Whitespace-only text, and input that is not a picture, give
// no description.
TEST(PictureText, DescriptionIsTheFirstKnownFieldCutTo200Characters) {
  std::string long_prompt;
  for (int i = 0; i < 300; ++i) long_prompt += kCat;
  struct Case {
    std::string bytes;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {png(chunk("tEXt", "Software" + kNul + "Tool") + itxt("prompt", long_prompt, true)),
       long_prompt.substr(0, 200 * 3)},
      {png(chunk("tEXt", "Comment" + kNul + "second") + chunk("tEXt", "parameters" + kNul + "first")),
       "first"},
      {jpeg(app1_exif(exif(false, {}, std::string("ASCII\0\0\0", 8) + "user words"))), "user words"},
      {webp(riff_chunk("XMP ", xmp_packet("a &amp; b &#x732B;"))), "a & b " + kCat},
      {png(chunk("tEXt", "Software" + kNul + "Tool")), std::nullopt},
      {png(chunk("tEXt", "prompt" + kNul + "  \n")), std::nullopt},
      {"plain text", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_description(read_picture_text(c.bytes)), c.expected);
  }
}

}  // namespace
}  // namespace tandrel
