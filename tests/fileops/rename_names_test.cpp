// New names of the renames and the number reading of the numbered rename's settings.

#include <gtest/gtest.h>

#include "fileops/rename_names.h"

namespace tandrel {
namespace {

TEST(RenameNames, StemAndExtensionKeepLeadingDotsInTheStem) {
  struct Case {
    const char* name;
    const char* stem;
    const char* extension;
  };
  const Case cases[] = {
      {"archive.tar.gz", "archive.tar", ".gz"}, {".bashrc", ".bashrc", ""},
      {"README", "README", ""},                 {"name.", "name", "."},
      {"..hidden.txt", "..hidden", ".txt"},     {"...", "...", ""},
      {"..", "..", ""},                         {"a.b.c.", "a.b.c", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StemAndExtension parts = split_stem_extension(c.name);
    EXPECT_EQ(parts.stem, c.stem);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

// The sign takes one of the padded places, so -5 at three digits is "-05" and at one digit is
// "-5". A number wider than the count is never cut, so 1000 stays "1000". A count of zero or below
// pads nothing.
TEST(RenameNames, NumberTextCountsTheSignInItsWidth) {
  struct Case {
    long long number;
    long long digits;
    const char* text;
  };
  const Case cases[] = {
      {1, 3, "001"},   {998, 3, "998"}, {1000, 3, "1000"}, {-5, 3, "-05"}, {-5, 1, "-5"},
      {-123, 3, "-123"}, {7, 0, "7"},   {7, -3, "7"},      {0, 1, "0"},    {0, 4, "0000"},
      {-9223372036854775807LL - 1, 2, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(number_text(c.number, c.digits), c.text);
  }
  // An absurd digit count pads no further than any name may be long.
  EXPECT_LE(number_text(1, 1'000'000'000'000LL).size(), 300u);
  // Taken with the check above, a digit count of a trillion pads to between 256 and 300
  // characters, neither the trillion asked for nor less than 256.
  EXPECT_GT(number_text(1, 1'000'000'000'000LL).size(), 255u);
}

// With an empty base, the padded number and a "-" go in front of the whole old name. With a base,
// the old stem is dropped and only the last extension stays. So ".bashrc" under "file_" keeps
// nothing, and "a.tar.gz" keeps only ".gz". Blanks in the base are kept as typed.
TEST(RenameNames, NumberedNames) {
  EXPECT_EQ(numbered_name("", 1, 3, "photo.jpg"), "001-photo.jpg");
  EXPECT_EQ(numbered_name("file_", 2, 3, "IMG_1.JPG"), "file_002.JPG");
  EXPECT_EQ(numbered_name("file_", 1, 3, ".bashrc"), "file_001");
  EXPECT_EQ(numbered_name("", 1, 3, ".bashrc"), "001-.bashrc");
  EXPECT_EQ(numbered_name(" x ", -5, 3, "a.tar.gz"), " x -05.gz");
}

// A non-empty search is replaced left to right without overlaps, so "aa" in "aaa" matches once and
// gives "ba". An empty search puts the replacement before each character and after the last one.
// Those positions count characters, so a multi-byte character or a byte that is not UTF-8 is one
// position.
TEST(RenameNames, ReplaceWithoutOverlapsAndAtEveryCharacterForAnEmptySearch) {
  struct Case {
    std::string name, search, replacement, expected;
  };
  const Case cases[] = {
      {"IMG_IMG.jpg", "IMG", "", "_.jpg"},
      {"old_old.txt", "old", "new", "new_new.txt"},
      {"aaa", "aa", "b", "ba"},
      {"ab.c", "", "x", "xaxbx.xcx"},
      {"ab", "", "", "ab"},
      // Characters, not bytes: a Japanese name and a name that is not UTF-8.
      {"写真.c", "", "-", "-写-真-.-c-"},
      {std::string("a\xff") + "b", "", "|", std::string("|a|\xff|b|")},
      {"x", "y", "z", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_in_name(c.name, c.search, c.replacement), c.expected);
  }
}

// A slash, a NUL, "." or ".." is refused. The empty name, dot-led names and names with a dash,
// quotes or a newline all pass this check.
TEST(RenameNames, NamesThatWouldLeaveTheFolderAreRefused) {
  EXPECT_TRUE(name_refusal("a/b"));
  EXPECT_TRUE(name_refusal("/"));
  EXPECT_TRUE(name_refusal(std::string("a\0b", 3)));
  EXPECT_TRUE(name_refusal("."));
  EXPECT_TRUE(name_refusal(".."));
  for (const char* fine : {"", "...", ".hidden", "-rf", "a b", "it's \"x\"", "line\nbreak"}) {
    SCOPED_TRACE(fine);
    EXPECT_FALSE(name_refusal(fine));
  }
}

TEST(RenameNames, FolderAndPathInFolder) {
  // The folder drops the final slash except at the root, and a bare name has an empty folder.
  // Joining adds no second slash after "/" and no slash after an empty folder.
  EXPECT_EQ(folder_of("/a/b.jpg"), "/a");
  EXPECT_EQ(folder_of("/b.jpg"), "/");
  EXPECT_EQ(folder_of("b.jpg"), "");
  EXPECT_EQ(path_in_folder("/a", "c"), "/a/c");
  EXPECT_EQ(path_in_folder("/", "c"), "/c");
  EXPECT_EQ(path_in_folder("", "c"), "c");
  // An empty name still gets the separating slash.
  EXPECT_EQ(path_in_folder("/a", ""), "/a/");
}

// Signs, full-width digits and a full-width minus are read, as are leading zeros and surrounding
// ASCII or ideographic blanks. A lone or doubled sign, a fraction, an inner blank, an underscore
// and hex are refused. An 18-digit number is read while the 19-digit one here is refused.
TEST(RenameNames, WholeNumbersAsTyped) {
  struct Case {
    QString typed;
    std::optional<long long> value;
  };
  const Case cases[] = {
      {"1", 1},
      {" 42 ", 42},
      {"+7", 7},
      {"-3", -3},
      {QStringLiteral("１０"), 10},
      {QStringLiteral("－５"), -5},
      {QStringLiteral("\u3000１２\u3000"), 12},
      {"007", 7},
      {"123456789012345678", 123456789012345678LL},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1.5", std::nullopt},
      {"1 2", std::nullopt},
      {"1_000", std::nullopt},
      {"0x10", std::nullopt},
      {"1234567890123456789", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EXPECT_EQ(read_whole_number(c.typed), c.value);
  }
}

}  // namespace
}  // namespace tandrel
