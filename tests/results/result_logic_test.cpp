// Sorting, heading marks, status texts, selection marks and the target-files rule, without a
// window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/result_sort.h"
#include "results/result_status.h"

namespace tandrel {
namespace {

ResultRow row(const std::string& path, const char* mtime = nullptr, double size = 0.0) {
  if (!mtime) return make_result_row(path, nullptr);
  const std::string record =
      std::string("c,") + mtime + "," + QString::number(size, 'f', 2).toStdString() + "," + path;
  return make_result_row(path, &record);
}

std::vector<std::string> paths(const std::vector<ResultRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.path);
  return out;
}

TEST(SortRows, EachColumnAscendingAndDescendingIsStable) {
  // Equal keys in pairs, so that stability shows in both directions.
  const std::vector<ResultRow> rows = {
      row("/x/b.txt", "2024/01/02 00:00:00", 2.0), row("/y/B.JPG", "2024/01/01 00:00:00", 10.0),
      row("/a/b.txt", "2024/01/02 00:00:00", 2.0), row("/z/a.png", "2023/12/31 00:00:00", 0.5),
  };
  struct Case {
    ResultColumn column;
    bool descending;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Case-sensitive code point order: "B" < "a" < "b".
      {ResultColumn::Name, false, {"/y/B.JPG", "/z/a.png", "/x/b.txt", "/a/b.txt"}},
      {ResultColumn::Name, true, {"/x/b.txt", "/a/b.txt", "/z/a.png", "/y/B.JPG"}},
      {ResultColumn::Path, false, {"/a/b.txt", "/x/b.txt", "/y/B.JPG", "/z/a.png"}},
      {ResultColumn::Mtime, false, {"/z/a.png", "/y/B.JPG", "/x/b.txt", "/a/b.txt"}},
      {ResultColumn::Mtime, true, {"/x/b.txt", "/a/b.txt", "/y/B.JPG", "/z/a.png"}},
      {ResultColumn::Type, false, {"/y/B.JPG", "/z/a.png", "/x/b.txt", "/a/b.txt"}},
      {ResultColumn::Type, true, {"/x/b.txt", "/a/b.txt", "/z/a.png", "/y/B.JPG"}},
      // By value, not by text: 10 after 2.
      {ResultColumn::Size, false, {"/z/a.png", "/x/b.txt", "/a/b.txt", "/y/B.JPG"}},
      {ResultColumn::Size, true, {"/y/B.JPG", "/x/b.txt", "/a/b.txt", "/z/a.png"}},
      {ResultColumn::Check, false, {"/x/b.txt", "/y/B.JPG", "/a/b.txt", "/z/a.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(column_info(c.column).key + std::string(c.descending ? " desc" : " asc"));
    std::vector<ResultRow> sorted = rows;
    sort_rows(sorted, c.column, c.descending);
    EXPECT_EQ(paths(sorted), c.expected);
  }
}

TEST(SortRows, DateAscendingPutsRowsWithoutRecordFirstAndNotAvailableLast) {
  std::vector<ResultRow> rows = {
      row("/na1", "N/A"), row("/dated", "2020/01/01 00:00:00"), row("/none1"),
      row("/na2", "N/A"), row("/none2"),
  };
  sort_rows(rows, ResultColumn::Mtime, false);
  EXPECT_EQ(paths(rows),
            (std::vector<std::string>{"/none1", "/none2", "/dated", "/na1", "/na2"}));
}

TEST(HeadingText, OnlyTheSortedColumnCarriesItsMark) {
  EXPECT_EQ(heading_text(ResultColumn::Name, std::nullopt, false), "名前");
  EXPECT_EQ(heading_text(ResultColumn::Name, ResultColumn::Name, false), "名前 ▲");
  EXPECT_EQ(heading_text(ResultColumn::Name, ResultColumn::Name, true), "名前 ▼");
  EXPECT_EQ(heading_text(ResultColumn::Size, ResultColumn::Name, true), "サイズ");
  EXPECT_EQ(heading_text(ResultColumn::Check, std::nullopt, false), "☑");
}

TEST(StatusText, BaseTextWithAndWithoutScanFigureAndTime) {
  struct Case {
    std::optional<QString> scan;
    std::optional<double> elapsed;
    std::size_t hits;
    QString expected;
  };
  const std::vector<Case> cases = {
      {QString("Unknown(FastMode)"), 3.5, 250,
       "   スキャン:Unknown(FastMode)件, ヒット:250件, 時間:3.50秒"},
      {QString("10"), std::nullopt, 10, "   スキャン:10件, ヒット:10件, 時間:N/A"},
      {std::nullopt, std::nullopt, 0, "   ヒット:0件, 時間:N/A"},
      {std::nullopt, 0.004, 7, "   ヒット:7件, 時間:0.00秒"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_base_text(c.scan, c.elapsed, c.hits), c.expected);
  }
}

TEST(StatusText, SelectionSuffixFollowsTheBaseText) {
  const QString base = "   ヒット:3件, 時間:N/A";
  EXPECT_EQ(selection_status_text(base, 2, 1.50 + 2.25),
            "   ヒット:3件, 時間:N/A   |   ★ 選択中: 2件 (合計 3.75 MB)");
  EXPECT_EQ(selection_status_text(base, 0, 0.0), base);
}

TEST(SelectionMarks, FollowTheSelectionAndReportOnlyChangedSpans) {
  std::vector<ResultRow> rows = {row("/a", "m", 1.5), row("/b", "m", 2.25), row("/c", "m", 4.0),
                                 row("/d", "m", 8.0)};
  auto summary = apply_selection_marks(rows, {1, 1, 0, 1});
  EXPECT_EQ(summary.count, 3u);
  EXPECT_DOUBLE_EQ(summary.total_mb, 11.75);
  EXPECT_EQ(summary.changed, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {3, 3}}));
  EXPECT_TRUE(rows[0].checked && rows[1].checked && !rows[2].checked && rows[3].checked);

  // Flags shorter than the rows: rows not yet in the table count as unselected.
  summary = apply_selection_marks(rows, {1, 0});
  EXPECT_EQ(summary.count, 1u);
  EXPECT_EQ(summary.changed, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {3, 3}}));
  summary = apply_selection_marks(rows, {1, 0});
  EXPECT_TRUE(summary.changed.empty());
}

TEST(TargetFiles, SelectionOnlyWhenMoreThanOneRowIsSelected) {
  const std::vector<std::string> matched = {"/c", "/a", "/b"};
  EXPECT_EQ(target_files({}, matched), matched);
  EXPECT_EQ(target_files({"/a"}, matched), matched);
  EXPECT_EQ(target_files({"/b", "/a"}, matched), (std::vector<std::string>{"/b", "/a"}));
}

}  // namespace
}  // namespace tandrel
