// Result rows: how a path pairs with its info record, and the type column.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/result_row.h"
#include "results/result_rows.h"

namespace tandrel {
namespace {

// The type runs from the last dot to the end, dot included: a leading dot keeps the whole name, a
// trailing dot gives ".", no dot gives "", and lower-casing also covers non-ASCII letters.
TEST(ResultRow, TypeIsTheLowerCasedTextAfterTheLastDot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Photo.JPG", ".jpg"},   {"a.tar.gz", ".gz"},     {".profile", ".profile"},
      {"a.", "."},             {"Makefile", ""},        {"写真.ÄBC", ".äbc"},
      {"archive.Tar.BZ2", ".bz2"},
  };
  for (const auto& [name, type] : cases) {
    EXPECT_EQ(type_of_name(name), type) << name;
  }
}

// With no slash the whole path is the name.
TEST(ResultRow, NameIsTheTextAfterTheLastSlash) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b/Photo.JPG", "Photo.JPG"}, {"relative.txt", "relative.txt"}, {"/a/dir.d/file", "file"}};
  for (const auto& [path, name] : cases) {
    const ResultRow row = make_result_row(path, nullptr);
    EXPECT_EQ(row.name(), name) << path;
    EXPECT_EQ(row.path, path);
  }
  // The type comes from the name, not from a dot in a folder.
  const std::string folder_with_dot = "/a/dir.d/file";
  // The name "file" has no dot, so the dot in the folder gives no type.
  EXPECT_EQ(make_result_row(folder_with_dot, nullptr).type(), "");
}

// `mtime` and `size` are the shown texts; `mtime_val` and `size_val` are what sorting uses.
struct PairingCase {
  const char* what;
  std::optional<std::string> record;  // none: the info list has no entry at this position
  std::string mtime, size, mtime_val;
  double size_val;
};

TEST(ResultRow, PairsEachPathWithTheRecordAtItsPosition) {
  // The date is the second comma field and the size the third; fewer than three fields counts as
  // no record, which shows "N/A" with the sort key "0000/00/00 00:00:00"; a size that does not
  // parse as a whole still shows with " MB" but sorts as 0, and a fourth field is not needed.
  const std::vector<PairingCase> cases = {
      {"full record", "2024/01/02 03:04:05,2024/05/06 07:08:09,1.50,/d/x.jpg",
       "2024/05/06 07:08:09", "1.50 MB", "2024/05/06 07:08:09", 1.5},
      {"engine fallback", "N/A,N/A,0.00,/d/x.jpg", "N/A", "0.00 MB", "N/A", 0.0},
      {"missing record", std::nullopt, "N/A", "N/A", "0000/00/00 00:00:00", 0.0},
      {"record of two parts", "a,b", "N/A", "N/A", "0000/00/00 00:00:00", 0.0},
      {"empty record", "", "N/A", "N/A", "0000/00/00 00:00:00", 0.0},
      {"three parts only", "c,2024/01/01 00:00:00,2.25", "2024/01/01 00:00:00", "2.25 MB",
       "2024/01/01 00:00:00", 2.25},
      {"non-numeric size", "c,2024/01/01 00:00:00,big,/d/x", "2024/01/01 00:00:00", "big MB",
       "2024/01/01 00:00:00", 0.0},
      {"size with trailing junk", "c,m,1.5x,/d/x", "m", "1.5x MB", "m", 0.0},
      {"path with commas", "c,2023/12/31 23:59:59,10.00,/d/a,b,c.jpg", "2023/12/31 23:59:59",
       "10.00 MB", "2023/12/31 23:59:59", 10.0},
  };
  for (const PairingCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> infos;
    if (c.record) infos.push_back(*c.record);
    // One path with either one info record or none.
    const auto rows = prepare_tree_data(std::vector<std::string>{"/d/x.jpg"}, infos);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mtime(), c.mtime);
    EXPECT_EQ(rows[0].size(), c.size);
    EXPECT_EQ(rows[0].mtime_val(), c.mtime_val);
    EXPECT_DOUBLE_EQ(rows[0].size_val, c.size_val);
    EXPECT_FALSE(rows[0].checked);
  }
}

TEST(ResultRow, ShorterInfoListLeavesTheLaterRowsWithoutRecord) {
  // Records pair with paths by index; a path past the end of the info list gets no record, and
  // with no paths there are no rows whatever the infos hold.
  const auto rows =
      prepare_tree_data(std::vector<std::string>{"/a", "/b", "/c"}, {"c,m1,1.00,/a", "c,m2,2.00,/b"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].mtime(), "m1");
  EXPECT_EQ(rows[1].mtime(), "m2");
  EXPECT_DOUBLE_EQ(rows[1].size_val, 2.0);
  EXPECT_EQ(rows[2].mtime(), "N/A");
  EXPECT_EQ(rows[2].size(), "N/A");
  // The record's own path part is not used: rows keep the hit list's paths and order.
  EXPECT_EQ(rows[1].path, "/b");
  EXPECT_TRUE(prepare_tree_data(std::vector<std::string>{}, {"c,m,1.00,/x"}).empty());
}

}  // namespace
}  // namespace tandrel
