/*
 * Tests reading and writing list files. parse_list_text turns UTF-8 text into a LoadedList of
 * unique paths, each paired with an info record made of the record's second to fourth fields
 * followed by the path, and any fault refuses the whole text. read_list_file adds file-type
 * checks, a size limit and a read buffer that grows. make_list_text and save_list_file go the
 * other way: a byte-order mark, then one CR LF record per path, with fields taken from the first
 * matching info record. Round trips check that saving a loaded list gives back the same bytes.
 */
#include "results/list_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using ::testing::HasSubstr;

const std::string BOM = "\xEF\xBB\xBF";

std::vector<std::string> strings(std::initializer_list<const char*> texts) {
  return {texts.begin(), texts.end()};
}

// root_ is declared after dir_, so the directory already exists when the initializer reads its
// path. The directory lasts as long as the object.
class TempFolder {
 public:
  TempFolder() : root_(QFile::encodeName(dir_.path()).toStdString()) {}
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path(name);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  QTemporaryDir dir_;
  std::string root_;
};

// A one-field record is a bare path: it is trimmed, ideographic space included, and given
// N/A,N/A,0.00. A record of four or more fields keeps its path untrimmed and puts fields two to
// four before it. For example "/a,c1,m1,s1" gives "c1,m1,s1,/a", and "/m" followed by 100000
// commas gives ",,,/m". Repeated paths keep their first record, and records with an empty path add
// nothing.
TEST(ListFileLoad, RecordsGivePathsAndInfoRecords) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> paths;
    std::vector<std::string> infos;
  } cases[] = {
      {"saved form with byte-order mark",
       BOM + "/a/x.jpg,2024/01/02 03:04:05,2024/02/03 04:05:06,1.50\r\n/b/y.txt,N/A,N/A,0.00\r\n",
       strings({"/a/x.jpg", "/b/y.txt"}),
       strings({"2024/01/02 03:04:05,2024/02/03 04:05:06,1.50,/a/x.jpg", "N/A,N/A,0.00,/b/y.txt"})},
      {"without byte-order mark, LF ends", "/a,c,m,s\n/b,c2,m2,s2\n", strings({"/a", "/b"}),
       strings({"c,m,s,/a", "c2,m2,s2,/b"})},
      {"bare paths are trimmed, ideographic space too",
       "  /data/one.txt  \n\t/data/two.txt\r\n\xE3\x80\x80/data/three.txt\xE3\x80\x80\r",
       strings({"/data/one.txt", "/data/two.txt", "/data/three.txt"}),
       strings({"N/A,N/A,0.00,/data/one.txt", "N/A,N/A,0.00,/data/two.txt",
                "N/A,N/A,0.00,/data/three.txt"})},
      {"four or more fields: path untrimmed, extra fields ignored", " /p ,c,m,s,extra,more\n",
       strings({" /p "}), strings({"c,m,s, /p "})},
      {"fields are not validated", "/p,,x,not-a-number\n", strings({"/p"}), strings({",x,not-a-number,/p"})},
      {"quoted path with comma, quote and line break", "\"/a,b/\"\"q\"\"\r\nz\",c,m,s\r\n",
       strings({"/a,b/\"q\"\r\nz"}), strings({"c,m,s,/a,b/\"q\"\r\nz"})},
      {"first occurrence counts", "/a,c1,m1,s1\n/b\n/a,c2,m2,s2\n  /b  \n",
       strings({"/a", "/b"}), strings({"c1,m1,s1,/a", "N/A,N/A,0.00,/b"})},
      {"records without a path add nothing", "\n   \n\"\"\n,c,m,s\n/kept\n", strings({"/kept"}),
       strings({"N/A,N/A,0.00,/kept"})},
      // Records are kept packed in the buffer they were read into: quoted fields, fields after the
      // fourth and duplicates must not shift a neighbour's text.
      {"quoted fields and more than four, packed together",
       "\"/q,1\",\"c,\"\"x\"\"\",\"m\r\n\",s,\"e,\"\"5\",6\n\"/q,1\",z,z,z\n\"/r\"\n/s,1,2,3,,,,\n",
       strings({"/q,1", "/r", "/s"}),
       strings({"c,\"x\",m\r\n,s,/q,1", "N/A,N/A,0.00,/r", "1,2,3,/s"})},
      {"a record of many fields keeps four", "/m" + std::string(100000, ',') + "\n/n\n",
       strings({"/m", "/n"}), strings({",,,/m", "N/A,N/A,0.00,/n"})},
      {"empty file", "", {}, {}},
      {"byte-order mark only", BOM, {}, {}},
      {"empty lines only", "\r\n\n\r\n", {}, {}},
  };
  for (const auto& c : cases) {
    const LoadedList list = parse_list_text(c.text);
    EXPECT_FALSE(list.error) << c.name << ": " << list.error.value_or("");
    EXPECT_EQ(list.paths(), c.paths) << c.name;
    EXPECT_EQ(list.infos(), c.infos) << c.name;
  }
}

// A fault on any line refuses the whole text, even after good lines: two or three fields, invalid
// UTF-8, a NUL byte, or a CSV syntax error. The message names the line, and both lists stay empty.
// A case with an empty error is expected to load.
TEST(ListFileLoad, RefusedTextsCollectNothing) {
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"two fields", "/ok\n/a,b\n", "2 行目のレコードは 2 列です。"},
      {"three fields", "/a,b,c\n", "1 行目のレコードは 3 列です。"},
      {"Shift_JIS", "/ok\n/\x93\xfa\x96\x7b\x8c\xea.txt\n", "2 行目が UTF-8 のテキストではありません。"},
      {"binary image", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "1 行目が UTF-8"},
      {"NUL byte", std::string("/a\n/b\0c\n", 8), "2 行目に NUL 文字があります。"},
      {"unterminated quote", "/a\n\"/b,c,m,s\n", "2 行目で始まる引用符が閉じられていません。"},
      {"text after a closing quote", "\"/a\"x,c,m,s\n", "閉じた引用符の後に余分な文字があります。"},
      {"byte-order mark twice is not a path", BOM + BOM + "/a\n", ""},
  };
  for (const auto& c : cases) {
    const LoadedList list = parse_list_text(c.text);
    if (c.error.empty()) {
      // A second mark is text: it stays part of the first path.
      EXPECT_FALSE(list.error) << c.name;
      EXPECT_EQ(list.paths(), std::vector<std::string>{BOM + "/a"}) << c.name;
      continue;
    }
    ASSERT_TRUE(list.error) << c.name;
    EXPECT_THAT(*list.error, HasSubstr(c.error)) << c.name;
    EXPECT_TRUE(list.paths().empty()) << c.name;
    EXPECT_TRUE(list.infos().empty()) << c.name;
  }
}

TEST(ListFileLoad, FilesThatAreNotListsAreRefused) {
  TempFolder folder;
  ASSERT_EQ(::mkdir(folder.path("sub").c_str(), 0755), 0);
  // A named pipe must be refused by a check made before reading, since reading it would block.
  // Every refusal message ends with the path.
  ASSERT_EQ(::mkfifo(folder.path("pipe").c_str(), 0644), 0);
  const struct {
    const char* name;
    std::string path;
    std::string error;
  } cases[] = {
      {"folder", folder.path("sub"), "フォルダはリストファイルとして読み込めません:\n"},
      {"missing file", folder.path("missing.txt"), "ファイルが見つかりません:\n"},
      {"named pipe, without hanging", folder.path("pipe"), "通常のファイルではないため読み込めません:\n"},
  };
  for (const auto& c : cases) {
    const LoadedList list = read_list_file(c.path);
    ASSERT_TRUE(list.error) << c.name;
    EXPECT_THAT(*list.error, HasSubstr(c.error + c.path)) << c.name;
  }
  // An empty regular file is not an error; it loads as an empty list.
  const LoadedList empty = read_list_file(folder.write("empty.txt", ""));
  EXPECT_FALSE(empty.error);
  EXPECT_TRUE(empty.paths().empty());
}

// The first 64 KiB of a file are checked before the rest is read. A character cut at that point
// is no fault; a fault within it gives the message the whole file would.
TEST(ListFileLoad, TheFirstBytesAreCheckedBeforeTheRestIsRead) {
  TempFolder folder;
  // 64 KiB, the size of the first block that is checked on its own.
  const std::size_t head = std::size_t{64} << 10;
  // Distinct lines of "/a/…" filling exactly `length` bytes.
  int serial = 0;
  // Builds 15-byte lines of "/a/" and an 11-digit serial while room remains, pads the rest with
  // 'x', then adds a newline. The serial keeps counting across calls, so numbered lines never
  // repeat.
  const auto lines_of = [&serial](std::size_t length) {
    std::string text;
    while (text.size() + 16 <= length) {
      char line[17];
      std::snprintf(line, sizeof line, "/a/%011d\n", serial++);
      text += line;
    }
    text.append(length - text.size(), 'x');
    return text + "\n";
  };
  using namespace std::string_literals;
  // lines_of(head − 3) yields 65534 bytes (4368 lines of 15 bytes, then 13 'x' and a newline). Its
  // three bytes therefore sit at offsets 65534 to 65536, with two inside the first block and one
  // after it.
  const std::string cut = lines_of(head - 3) + "\xE3\x81\x82\n" + lines_of(200000);  // "あ" across the point
  const std::string early_nul = "/one\n/t\0o\n"s + lines_of(head - 13) + "\xE3\x81\x82\n" + lines_of(100000);
  const std::string bad_utf8 = "/one\n/two\n/th\xFFree\n" + lines_of(300000);
  const struct {
    const char* name;
    std::string text;
    std::string error;  // empty: loads
  } cases[] = {
      {"a character cut at the point", cut, ""},
      {"a NUL byte early", early_nul, "2 行目に NUL 文字があります。"},
      {"bad UTF-8 early", bad_utf8, "3 行目が UTF-8 のテキストではありません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedList list = read_list_file(folder.write(std::string(c.name) + ".txt", c.text));
    if (c.error.empty()) {
      ASSERT_FALSE(list.error) << *list.error;
      // Each line of these texts is a distinct path, so the path count equals the newline count.
      EXPECT_EQ(list.paths().size(), std::size_t(std::count(c.text.begin(), c.text.end(), '\n')))
          << "every line is a path";
    } else {
      ASSERT_TRUE(list.error);
      EXPECT_THAT(*list.error, HasSubstr(c.error));
    }
  }
}

// The limit is checked on the open file before its bytes are read, and a buffer that starts
// small and doubles as the file is read loads what a buffer of the file's size loads.
TEST(ListFileLoad, TheLimitAndAGrowingBuffer) {
  TempFolder folder;
  std::string text = "\xEF\xBB\xBF";
  // 5000 quoted records after a byte-order mark; each loads as "N/A,N/A,1.00," followed by its
  // path.
  for (int i = 0; i < 5000; ++i) text += "\"/list/" + std::to_string(i) + "\",N/A,N/A,1.00\r\n";
  const std::string path = folder.write("list.txt", text);
  const LoadedList whole = read_list_file(path);
  ASSERT_FALSE(whole.error);
  ASSERT_EQ(whole.size(), 5000u);
  // The second argument is the size limit, set here to the file's size, which is accepted. The
  // third is the first buffer size: 1 byte forces many doublings, 4096 a few, and the file's size
  // none, and all must match the default read.
  for (const std::size_t first_room : {std::size_t{1}, std::size_t{4096}, text.size()}) {
    const LoadedList grown = read_list_file(path, text.size(), first_room);
    ASSERT_FALSE(grown.error) << first_room;
    EXPECT_EQ(grown.paths(), whole.paths()) << first_room;
    EXPECT_EQ(grown.infos(), whole.infos()) << first_room;
  }
  // A limit one byte under the file's size is refused, and no records are kept.
  const LoadedList over = read_list_file(path, text.size() - 1, 0);
  ASSERT_TRUE(over.error);
  EXPECT_THAT(*over.error, HasSubstr("ファイルが大きすぎます"));
  EXPECT_TRUE(over.empty());
}

// Each path takes the first three fields of the info record at the index where it first occurs in
// matched. /d is at index 4, so "c,m,s,\"/e" gives c,m,s. An empty record, one that is not CSV, a
// missing index and a path absent from matched all give N/A,N/A,0.00. Fields are re-quoted as they
// need.
TEST(ListFileSave, RecordsTakeTheFieldsOfTheFirstOccurrence) {
  const std::vector<std::string> matched = strings({"/a", "/b", "/a", "/c", "/d", "/e", "/f", "/g"});
  const std::vector<std::string> infos = strings({
      "c1,m1,1.00,/a",
      "N/A,N/A,0.00,/b",
      "c2,m2,2.00,/a",
      "",                    // empty: N/A
      "c,m,s,\"/e",          // a path part that is not CSV does not matter
      "\"unterminated,m,s",  // not CSV: N/A
      "c,\"m,with comma\",s,/f",
  });
  const ListText text =
      make_list_text(strings({"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/not-in-list"}), matched,
                     infos);
  ASSERT_FALSE(text.error) << *text.error;
  EXPECT_EQ(text.records, 8u);
  EXPECT_EQ(text.bytes, BOM +
                            "/a,c1,m1,1.00\r\n"
                            "/b,N/A,N/A,0.00\r\n"
                            "/c,N/A,N/A,0.00\r\n"  // the empty record
                            "/d,c,m,s\r\n"
                            "/e,N/A,N/A,0.00\r\n"
                            "/f,c,\"m,with comma\",s\r\n"
                            "/g,N/A,N/A,0.00\r\n"  // no record at that position
                            "/not-in-list,N/A,N/A,0.00\r\n");
}

// One bad entry withholds the whole output, including the good "/ok" record. The error names the
// path, with a byte that is not UTF-8 shown as the replacement character's bytes.
TEST(ListFileSave, UnwritableListsFailWithoutBytes) {
  const struct {
    const char* name;
    std::vector<std::string> matched;
    std::vector<std::string> infos;
    std::string error;
  } cases[] = {
      {"record of one field", strings({"/ok", "/one"}), strings({"c,m,s,/ok", "only"}),
       "情報レコードを日時とサイズに分けられません:\n/one"},
      {"record of two fields", strings({"/two"}), strings({"c,m"}),
       "情報レコードを日時とサイズに分けられません:\n/two"},
      {"path that is not UTF-8", strings({"/ok", "/bad\xff.txt"}), strings({"c,m,s,/ok", "c,m,s,x"}),
       "UTF-8 で表せないパスはリストファイルに書けません:\n/bad\xEF\xBF\xBD.txt"},
      {"record field that is not UTF-8", strings({"/p"}), strings({"c\xff,m,s,/p"}),
       "情報レコードに UTF-8 で表せない文字があります:\n/p"},
  };
  for (const auto& c : cases) {
    // matched serves as both the paths to write and the matched list, so each path's info sits at
    // its own index.
    const ListText text = make_list_text(c.matched, c.matched, c.infos);
    ASSERT_TRUE(text.error) << c.name;
    EXPECT_EQ(*text.error, c.error) << c.name;
    EXPECT_TRUE(text.bytes.empty()) << c.name;
    EXPECT_EQ(text.records, 0u) << c.name;
  }
}

// Every saved record has four fields, so loading leaves leading and trailing spaces, ideographic
// spaces and a leading byte-order mark in the path. "N/A", a lone quote and bare commas are paths
// too.
TEST(ListFileSave, AwkwardPathsRoundTripByteForByte) {
  const std::vector<std::string> paths = {
      "/data/plain.jpg",
      "/data/comma, in name.txt",
      "/data/\"quoted\" name.txt",
      "/data/line\nbreak.txt",
      "/data/crlf\r\nname.txt",
      "/data/cr\ronly.txt",
      " /leading and trailing space ",
      "\xE3\x80\x80/ideographic space\xE3\x80\x80",
      "\xEF\xBB\xBF/starts with a byte-order mark",
      "/日本語/ファイル名.docx",
      "N/A",
      "\"",
      ",,,",
  };
  std::vector<std::string> infos;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Even indices get dated fields, for example i = 2 gives "2024/01/03 10:00:00,2024/03/04
    // 05:06:07,2.25,"; odd indices get N/A fields.
    infos.push_back(i % 2 == 0 ? "2024/01/0" + std::to_string(i % 9 + 1) + " 10:00:00,2024/03/04 05:06:07," +
                                     std::to_string(i) + ".25," + paths[i]
                               : "N/A,N/A,0.00," + paths[i]);
  }
  const ListText saved = make_list_text(paths, paths, infos);
  ASSERT_FALSE(saved.error) << *saved.error;

  const LoadedList loaded = parse_list_text(saved.bytes);
  ASSERT_FALSE(loaded.error) << *loaded.error;
  EXPECT_EQ(loaded.paths(), paths);
  EXPECT_EQ(loaded.infos(), infos);

  // A second save of the loaded lists must give the first file's bytes exactly.
  const ListText again = make_list_text(loaded.paths(), loaded.paths(), loaded.infos());
  ASSERT_FALSE(again.error);
  EXPECT_EQ(again.bytes, saved.bytes);
}

// A list of several megabytes is loaded with its info records built beside the reading; the
// records must still match their paths one for one, duplicates and bare paths included, and a
// syntax failure near the end must still refuse the whole file.
TEST(ListFileLoad, LargeListsKeepRecordsParallelToPaths) {
  std::string text = "\xEF\xBB\xBF";
  std::vector<std::string> paths, infos;
  for (int i = 0; i < 120000; ++i) {
    const int k = i % 100000;
    // Every 97th k puts a comma in the name, which forces quoting; i = 97 is such a path, written
    // as a four-field record with size "97.00". Every third i is a bare path padded with spaces,
    // except quoted bare paths, which get none because text after a closing quote is a syntax
    // error.
    const std::string path = "/photos/" + std::to_string(k) + (k % 97 == 0 ? ",x" : "") + ".jpg";
    const std::string quoted = k % 97 == 0 ? "\"" + path + "\"" : path;
    if (i % 3 == 0) {
      text += (k % 97 == 0 ? quoted : "  " + path + " ") + "\r\n";
    } else {
      text += quoted + ",2024/01/01 00:00:00,2024/02/02 00:00:00," + std::to_string(i) + ".00\r\n";
    }
    // For i of 100000 and above, k repeats an earlier path, and its first record is kept.
    if (i >= 100000) continue;  // the second occurrence adds nothing
    paths.push_back(path);
    infos.push_back((i % 3 == 0 ? std::string("N/A,N/A,0.00,")
                                : "2024/01/01 00:00:00,2024/02/02 00:00:00," + std::to_string(i) + ".00,") +
                    path);
  }
  ASSERT_GT(text.size(), std::size_t{4} << 20);

  const LoadedList loaded = parse_list_text(text);
  ASSERT_FALSE(loaded.error) << *loaded.error;
  EXPECT_EQ(loaded.paths(), paths);
  EXPECT_EQ(loaded.infos(), infos);
  // What a result window takes: the same lists, made on two threads at this size.
  const LoadedList::Strings both = loaded.strings();
  EXPECT_EQ(both.paths, paths);
  EXPECT_EQ(both.infos, infos);

  // An unclosed quote on one more line at the very end refuses the whole file, leaving both lists
  // empty.
  const LoadedList broken = parse_list_text(text + "\"never closed\r\n");
  ASSERT_TRUE(broken.error);
  EXPECT_TRUE(broken.paths().empty());
  EXPECT_TRUE(broken.infos().empty());
}

TEST(ListFileSave, WritesWholeFilesAndKeepsTheOldOneOnFailure) {
  TempFolder folder;
  const std::string target = folder.write("list.txt", "earlier content");
  const std::vector<std::string> good = strings({"/a,b"});
  const std::vector<std::string> good_infos = strings({"c,m,s,/a,b"});

  // The comma makes the path quoted, and the info record's first three fields follow it.
  SaveOutcome outcome = save_list_file(target, good, good, good_infos);
  ASSERT_FALSE(outcome.error) << *outcome.error;
  EXPECT_EQ(outcome.records, 1u);
  EXPECT_EQ(TempFolder::read(target), BOM + "\"/a,b\",c,m,s\r\n");

  const std::vector<std::string> bad = strings({"/fine", "/broken\xfe"});
  // The second path is not UTF-8, so the save fails and the earlier file keeps its bytes.
  outcome = save_list_file(target, bad, bad, {});
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(TempFolder::read(target), BOM + "\"/a,b\",c,m,s\r\n");

  // A path ending in '/' names the folder itself and is refused.
  outcome = save_list_file(folder.path(""), good, good, good_infos);
  ASSERT_TRUE(outcome.error);
  EXPECT_THAT(*outcome.error, HasSubstr("フォルダには保存できません"));

  // A missing parent folder also fails the save.
  outcome = save_list_file(folder.path("no/such/folder.txt"), good, good, good_infos);
  EXPECT_TRUE(outcome.error);
}

}  // namespace
}  // namespace tandrel
