// Sorting, heading marks, status texts, selection marks and the target-files rule, without a
// window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qt_printers.h"
#include "results/result_sort.h"
#include "results/result_status.h"

namespace tandrel {
namespace {

// One hit: a path with a record of that date and size, or without a record when `mtime` is
// left out.
struct Hit {
  std::string path;
  const char* mtime = nullptr;
  double size = 0.0;
};

// Builds each info record as "c,<date>,<size with two decimals>,<path>", or an empty string when
// `mtime` is null, so the info list is as long as the hit list and each record lines up with its
// path by position; for example {"/a", "m", 1.5} gives "c,m,1.50,/a".
ResultRows rows_of(const std::vector<Hit>& hits) {
  std::vector<std::string> files;
  std::vector<std::string> infos;
  for (const Hit& hit : hits) {
    files.push_back(hit.path);
    infos.push_back(hit.mtime ? std::string("c,") + hit.mtime + "," +
                                    QString::number(hit.size, 'f', 2).toStdString() + "," + hit.path
                              : std::string());
  }
  return prepare_tree_data(std::move(files), infos);
}

std::vector<std::string> paths(const ResultRows& rows) { return rows.paths(); }

// The two "b.txt" rows have equal name, date, type and size, so every column except Path has a
// tie, and the expected lists keep "/x" before "/a" in both directions, as in the input.
TEST(SortRows, EachColumnAscendingAndDescendingIsStable) {
  // Equal keys in pairs, so that stability shows in both directions.
  const ResultRows rows = rows_of({
      {"/x/b.txt", "2024/01/02 00:00:00", 2.0}, {"/y/B.JPG", "2024/01/01 00:00:00", 10.0},
      {"/a/b.txt", "2024/01/02 00:00:00", 2.0}, {"/z/a.png", "2023/12/31 00:00:00", 0.5},
  });
  struct Case {
    ResultColumn column;
    bool descending;
    std::vector<std::string> expected;
  };
  // The Type cases put ".jpg" before ".png" and ".txt" because B.JPG's type is lower-cased, while
  // Name compares the original case; the Check case expects the input order because no row is
  // checked.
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
    // Labels a failure with the column's key and direction, so the failing case is named.
    SCOPED_TRACE(column_info(c.column).key + std::string(c.descending ? " desc" : " asc"));
    // Each case sorts a fresh copy, so one case's order never carries into the next.
    ResultRows sorted(rows);
    sort_rows(sorted, c.column, c.descending);
    EXPECT_EQ(paths(sorted), c.expected);
  }
}

TEST(SortRows, TextOrderIsByteOrderWhateverThePrefixTheKeysShare) {
  // The shared prefix is longer than any short head of the key, so every comparison must look past
  // it; the expected order is plain byte order: the empty tail first, "Z" (0x5A) before "s"
  // (0x73), "same" before the longer names it begins, and the tail starting with byte 0xC3 last.
  const std::string deep = "/volume/shared/a/very/long/common/folder/prefix/";
  // The size tells the two equal paths apart.
  ResultRows rows = rows_of({
      {deep + "same-first-sixteen-bytes-B"}, {deep + "same-first-sixteen-bytes-A", "m", 1.0},
      {deep + "same"},                       {deep + "\xC3\xA9t\xC3\xA9"},  // "été"
      {deep + "Zebra"},                      {deep + "same-first-sixteen-bytes-A", "m", 2.0},
      {deep},  // ends exactly where a 24-byte key window ends
  });
  sort_rows(rows, ResultColumn::Path, false);
  std::vector<std::string> tails;
  // Strips the shared prefix so the expected list stays short.
  for (const auto& r : rows) tails.push_back(r.path.substr(deep.size()));
  EXPECT_EQ(tails, (std::vector<std::string>{"", "Zebra", "same", "same-first-sixteen-bytes-A",
                                             "same-first-sixteen-bytes-A",
                                             "same-first-sixteen-bytes-B", "\xC3\xA9t\xC3\xA9"}));
  // The two equal paths differ only in size; 1.0 came first in the input, so it stays first.
  EXPECT_EQ(rows[3].size_val, 1.0);  // equal keys keep their order
  EXPECT_EQ(rows[4].size_val, 2.0);

  // Descending puts the 0xC3 tail first and "-B" second, so the equal pair sits at rows 2 and 3,
  // still in 1.0, 2.0 order.
  sort_rows(rows, ResultColumn::Path, true);
  EXPECT_EQ(rows[0].path, deep + "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(rows[2].size_val, 1.0);  // stable when descending too
  EXPECT_EQ(rows[3].size_val, 2.0);
  EXPECT_EQ(rows[2].path, rows[3].path);
}

TEST(SortRows, ANonFiniteSizeCountsAsNoSize) {
  // Each text becomes the size part of "c,m,<text>,/x"; the sort value is 0.0, while the shown
  // size keeps the text with " MB" appended, so "nan" reads "nan MB" but sorts as a zero size.
  for (const char* text : {"nan", "inf", "-inf"}) {
    const std::string record = std::string("c,m,") + text + ",/x";
    const std::string path = "/x";
    const ResultRow r = make_result_row(path, &record);
    EXPECT_EQ(r.size_val, 0.0) << text;
    EXPECT_EQ(r.size(), std::string(text) + " MB");
  }
}

TEST(SortRows, DateAscendingPutsRowsWithoutRecordFirstAndNotAvailableLast) {
  ResultRows rows = rows_of({
      {"/na1", "N/A"}, {"/dated", "2020/01/01 00:00:00"}, {"/none1"}, {"/na2", "N/A"}, {"/none2"},
  });
  // Rows without a record get the sort key "0000/00/00 00:00:00", which is less than "2020/...",
  // and "N/A" sorts after it because 'N' (0x4E) is greater than '2' (0x32); the rows in each pair
  // keep their input order.
  sort_rows(rows, ResultColumn::Mtime, false);
  EXPECT_EQ(paths(rows),
            (std::vector<std::string>{"/none1", "/none2", "/dated", "/na1", "/na2"}));
}

// The mark is added only when the column equals the sorted one: " ▲" ascending, " ▼" descending;
// the descending flag alone changes no other heading.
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
  // The scan text, when present, comes before the hit count; the elapsed time is given with two
  // decimals, so 0.004 shows as "0.00", and with no time it reads "N/A".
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
  // 1.50 + 2.25 gives the "3.75 MB" total; with zero rows selected the base text comes back
  // unchanged.
  EXPECT_EQ(selection_status_text(base, 2, 1.50 + 2.25),
            "   ヒット:3件, 時間:N/A   |   ★ 選択中: 2件 (合計 3.75 MB)");
  EXPECT_EQ(selection_status_text(base, 0, 0.0), base);
}

TEST(SelectionMarks, NormalizedRangesAreSortedMergedAndCut) {
  struct Case {
    RowRanges in;
    std::size_t limit;
    RowRanges out;
  };
  // Ranges are inclusive pairs: {0,3} and {2,5} overlap and {6,6} touches 5, giving {0,6}; with a
  // limit of 10 rows, {8,12} is cut to {8,9} and {20,30} is dropped, and a limit of 0 drops
  // everything.
  const std::vector<Case> cases = {
      {{}, 10, {}},
      {{{5, 6}, {0, 1}}, 10, {{0, 1}, {5, 6}}},
      {{{0, 3}, {2, 5}, {6, 6}}, 10, {{0, 6}}},  // overlapping and touching
      {{{8, 12}, {20, 30}}, 10, {{8, 9}}},        // beyond the inserted rows
      {{{3, 3}}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_ranges(c.in, c.limit), c.out);
}

TEST(SelectionMarks, FollowTheSelectionAndReportOnlyChangedSpans) {
  ResultRows rows = rows_of(
      {{"/a", "m", 1.5}, {"/b", "m", 2.25}, {"/c", "m", 4.0}, {"/d", "m", 8.0}, {"/e", "m", 16.0}});
  auto checked = [&rows] {
    std::string marks;
    for (const auto& r : rows) marks += r.checked ? 'x' : '.';
    return marks;
  };
  struct Step {
    RowRanges selected;
    std::size_t count;
    double total;
    RowRanges changed;
    std::string marks;
  };
  // Sizes are 1.5, 2.25, 4, 8 and 16, so rows 0, 1 and 3 total 11.75; `changed` lists only the
  // rows whose mark flipped: going from {0,1,3} to {1,2} unmarks 0 and 3 and marks 2, giving {0,0}
  // and {2,3}, and repeating a selection changes nothing.
  const std::vector<Step> steps = {
      {{{0, 1}, {3, 3}}, 3, 11.75, {{0, 1}, {3, 3}}, "xx.x."},
      {{{1, 2}}, 2, 6.25, {{0, 0}, {2, 3}}, ".xx.."},
      {{{1, 2}}, 2, 6.25, {}, ".xx.."},
      {{}, 0, 0.0, {{1, 2}}, "....."},
      {{{0, 4}}, 5, 31.75, {{0, 4}}, "xxxxx"},
  };
  // Starts empty and takes each step's selection, since each call compares the prior selection
  // with the new one.
  RowRanges previous;
  for (const Step& step : steps) {
    const auto summary = apply_selection_marks(rows, previous, step.selected);
    EXPECT_EQ(summary.count, step.count);
    EXPECT_DOUBLE_EQ(summary.total_mb, step.total);
    EXPECT_EQ(summary.changed, step.changed);
    EXPECT_EQ(checked(), step.marks);
    previous = step.selected;
  }
}

// With two or more selected paths the selection is returned in its own order; with one or none the
// whole matched list is returned.
TEST(TargetFiles, SelectionOnlyWhenMoreThanOneRowIsSelected) {
  const std::vector<std::string> matched = {"/c", "/a", "/b"};
  EXPECT_EQ(target_files({}, matched), matched);
  EXPECT_EQ(target_files({"/a"}, matched), matched);
  EXPECT_EQ(target_files({"/b", "/a"}, matched), (std::vector<std::string>{"/b", "/a"}));
}

}  // namespace
}  // namespace tandrel
