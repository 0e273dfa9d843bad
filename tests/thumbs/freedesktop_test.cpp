// The pieces of the freedesktop thumbnail service: names, URIs, thumbnailer files, PNG text.

#include "thumbs/file_kind.h"
#include "thumbs/png_text.h"
#include "thumbs/system_thumbnail.h"
#include "thumbs/thumbnailer_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

// file_extension takes the text after the last dot of the final path component, lower-cased.
// Leading dots do not start an extension: ".profile" and "..." have none, while "..hidden.Png"
// gives ".png". A dot in a directory ("/a.d/noext") does not count, and a trailing dot yields "."
// alone. thumb_kind falls back to Other for unlisted extensions, including the empty one.
TEST(FileExtension, LastDotLowerCasedLeadingDotsIgnored) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/photo.JPG", ".jpg"}, {"/a/archive.tar.GZ", ".gz"}, {"/a/README", ""},
      {"/a/.profile", ""},      {"/a/..hidden.Png", ".png"}, {"/a.d/noext", ""},
      {"name.", "."},           {"/a/b/", ""},                {"...", ""},
  };
  for (const auto& [path, ext] : cases) EXPECT_EQ(file_extension(path), ext) << path;
  EXPECT_EQ(thumb_kind(".jpeg"), ThumbKind::Raster);
  EXPECT_EQ(thumb_kind(".tiff"), ThumbKind::Raster);
  EXPECT_EQ(thumb_kind(".pdf"), ThumbKind::Pdf);
  EXPECT_EQ(thumb_kind(".wmv"), ThumbKind::Video);
  EXPECT_EQ(thumb_kind(".xlsx"), ThumbKind::Office);
  EXPECT_EQ(thumb_kind(".psd"), ThumbKind::Other);
  EXPECT_EQ(thumb_kind(""), ThumbKind::Other);
}

// file_uri percent-encodes each byte outside the set that the third case keeps intact, using
// upper-case hex. So space, '#', ';', '?', '%', brackets, braces, '"' and angle brackets become
// %XX. A multi-byte UTF-8 name is encoded byte by byte.
TEST(FileUri, EscapesLikeTheThumbnailCacheExpects) {
  EXPECT_EQ(file_uri("/home/u/a b#;c?.png"), "file:///home/u/a%20b%23%3Bc%3F.png");
  EXPECT_EQ(file_uri("/x/写真.jpg"), "file:///x/%E5%86%99%E7%9C%9F.jpg");
  EXPECT_EQ(file_uri("/x/!$&'()*+,-.:=@_~"), "file:///x/!$&'()*+,-.:=@_~");
  EXPECT_EQ(file_uri("/x/%[]{}\"<>"), "file:///x/%25%5B%5D%7B%7D%22%3C%3E");
}

TEST(ThumbnailerArguments, SplitQuotedAndSubstitutedWithoutAShell) {
  // The fields feed %i (the path), %u (the URI), %o (the output) and %s (the size 256). The path's
  // spaces, ';' and "$(...)" test that a substituted value stays one argument.
  const ThumbnailerCall call{"/f/$(rm x) a;b.png", "file:///f/x", "/tmp/o.png", 256};
  struct Case {
    const char* exec;
    std::vector<std::string> expected;
  };
  // Double quotes group words and honour backslash escapes for '"' and '$', and "%%" gives one
  // '%'. Runs of spaces or tabs separate arguments. An unknown code such as %x becomes an empty
  // argument. An unclosed quote, or an empty Exec, yields no arguments at all.
  const Case cases[] = {
      {"thumb -s %s %i %o", {"thumb", "-s", "256", "/f/$(rm x) a;b.png", "/tmp/o.png"}},
      {"thumb --size=%s \"%u\" %o", {"thumb", "--size=256", "file:///f/x", "/tmp/o.png"}},
      {"\"/opt/my thumb\" \"a \\\"q\\\" \\$HOME\" 100%%", {"/opt/my thumb", "a \"q\" $HOME", "100%"}},
      {"t  %i\t%x %o", {"t", "/f/$(rm x) a;b.png", "", "/tmp/o.png"}},
      {"t \"unclosed %i", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(thumbnailer_arguments(c.exec, call), c.expected) << c.exec;
}

// The macOS service's command, built everywhere: a relative path never passes for an option.
TEST(QuickLookArguments, PathIsOneOperandThatIsNeverAnOption) {
  // A path beginning with '-' gets "./" in front, so qlmanage cannot take it as an option. Any
  // other path, even "sub/-x.pdf" or one with shell characters, passes unchanged as a single
  // operand.
  const std::pair<std::string, std::string> cases[] = {
      {"/Users/u/a b;$(id).key", "/Users/u/a b;$(id).key"},
      {"notes.txt", "notes.txt"},
      {"-s.png", "./-s.png"},
      {"--help", "./--help"},
      {"sub/-x.pdf", "sub/-x.pdf"},
  };
  for (const auto& [path, operand] : cases) {
    EXPECT_EQ(quicklook_arguments(path, 500, "/tmp/tandrel-thumb-1"),
              (std::vector<std::string>{"qlmanage", "-ti", operand, "-s", "500", "-o", "/tmp/tandrel-thumb-1"}))
        << path;
  }
}

TEST(ThumbnailerFile, ParsesOnlyItsOwnGroup) {
  // Only keys under [Thumbnailer Entry] are read, so the Exec under [Other] is ignored. MimeType
  // is split on ';' and the empty piece after the final ';' is dropped.
  const auto entry = parse_thumbnailer(
      "# comment\n[Other]\nExec=wrong\n[Thumbnailer Entry]\nTryExec=thumb\nExec=thumb %i %o\n"
      "MimeType=image/png;image/x-foo;\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->try_exec, "thumb");
  EXPECT_EQ(entry->exec, "thumb %i %o");
  EXPECT_EQ(entry->mime_types, (std::vector<std::string>{"image/png", "image/x-foo"}));
  // An entry without Exec does not parse at all.
  EXPECT_FALSE(parse_thumbnailer("[Thumbnailer Entry]\nMimeType=image/png;\n"));
}

// Builds a PNG chunk from a 4-byte big-endian data length, the type, the data and "CRC!" where the
// checksum belongs. For example, chunk("IEND", "") is four zero bytes, "IEND", "CRC!". The test
// below therefore expects png_text to read chunks without checking their CRC.
std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  const uint32_t n = uint32_t(data.size());
  for (int shift : {24, 16, 8, 0}) out += char((n >> shift) & 0xFF);
  return out + type + data + "CRC!";
}

TEST(PngText, FindsTextAndUncompressedInternationalTextBeforeTheImageData) {
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  const std::string png = signature + chunk("IHDR", std::string(13, '\0')) +
                          chunk("tEXt", std::string("Thumb::MTime") + std::string(1, '\0') + "1700000000") +
                          chunk("iTXt", std::string("Thumb::URI\0\0\0en\0\0", 17) + "file:///a") +
                          chunk("IDAT", "xx") + chunk("tEXt", std::string("Late\0", 5) + "no") +
                          chunk("IEND", "");
  EXPECT_EQ(png_text(png, "Thumb::MTime"), "1700000000");
  EXPECT_EQ(png_text(png, "Thumb::URI"), "file:///a");
  // Keys must match a whole keyword, and the tEXt chunk after IDAT is never searched.
  EXPECT_EQ(png_text(png, "Thumb"), std::nullopt);
  EXPECT_EQ(png_text(png, "Late"), std::nullopt);
  // The first 40 bytes end inside the tEXt chunk's 8-byte header: 8 signature bytes plus 25 for
  // IHDR reach 33. So a cut file finds nothing.
  EXPECT_EQ(png_text(png.substr(0, 40), "Thumb::MTime"), std::nullopt);
  EXPECT_EQ(png_text("GIF89a", "Thumb::MTime"), std::nullopt);
}

}  // namespace
}  // namespace tandrel
