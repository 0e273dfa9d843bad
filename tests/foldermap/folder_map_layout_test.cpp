// The map's layout, the image size and the export's scale questions, without any window.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foldermap/folder_map_layout.h"
#include "foldermap/map_export_plan.h"
#include "foldermap/map_fixtures.h"
#include "platform/qt_printers.h"

namespace tandrel {
namespace {

using testing::hits_for;
using testing::layout_of;

// One row as drawn: its folder and the position of its box.
struct Drawn {
  std::string folder;
  double x;
  double y;
};

// Takes each row's folder from the model's sorted list through layout.folder(row). The x comes
// from the row's level and the y from the row index.
std::vector<Drawn> drawn(const FolderMapLayout& layout) {
  std::vector<Drawn> rows;
  for (std::size_t row = 0; row < layout.rows(); ++row) {
    rows.push_back({layout.model().sorted_flds()[layout.folder(row)],
                    FolderMapLayout::box_x(layout.level(row)), FolderMapLayout::box_y(row)});
  }
  return rows;
}

// These values show x = 50 + 240 × level and y = 30 + 80 × row. For example, row 3 at level 3 sits
// at (770, 270).
TEST(FolderMapLayout, OneFolderDeepDrawsEveryAncestorInItsOwnRow) {
  const auto layout = layout_of({"/Users/a/Docs/one.txt", "/Users/a/Docs/two.txt"});
  const auto rows = drawn(*layout);
  ASSERT_EQ(rows.size(), 4u);
  const double xs[] = {50, 290, 530, 770};
  const double ys[] = {30, 110, 190, 270};
  const char* folders[] = {"/", "/Users", "/Users/a", "/Users/a/Docs"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].folder, folders[i]);
    EXPECT_EQ(rows[i].x, xs[i]);
    EXPECT_EQ(rows[i].y, ys[i]);
  }
  const MapSize size = layout->calc_size();
  // The width is the deepest box's x plus 600, and the height is 30 plus 80 per row plus 100: 30 +
  // 320 + 100 = 450.
  EXPECT_EQ(size.width, 770 + 600);
  EXPECT_EQ(size.height, 30 + 80 * 4 + 100);
}

TEST(FolderMapLayout, DepthFirstWithSubtreesBeforeLaterSiblings) {
  const auto layout = layout_of({"/b/x", "/a/deep/x", "/B/x", "/a/x"});
  std::vector<std::string> order;
  for (const auto& row : drawn(*layout)) order.push_back(row.folder);
  // Folders sort by byte value, so "/B" comes before "/a" and "/b". "/a/deep" comes right after
  // its parent, before the later sibling "/b".
  EXPECT_EQ(order, (std::vector<std::string>{"/", "/B", "/a", "/a/deep", "/b"}));
  EXPECT_EQ(layout->level(3), 2);
  // "/b" hangs from "/", at row 0, and "/a/deep" hangs from "/a", at row 2.
  EXPECT_EQ(layout->parent_row(4), 0u);
  EXPECT_EQ(layout->parent_row(3), 2u);
}

TEST(FolderMapLayout, ElementsComeInDrawingOrderWithTheLinesThatPassThrough) {
  // Rows: 0 "/", 1 "/a", 2 "/a/x", 3 "/a/y", 4 "/b"; "/" has children at rows 1 and 4.
  const auto layout = layout_of({"/a/x/f", "/a/y/f", "/b/f"});
  struct Seen {
    MapElement::Kind kind;
    std::size_t row;
    bool across;
    bool down;
    bool operator==(const Seen&) const = default;
  };
  // Gathers only the fields that are compared, for the elements that for_each_element reports for
  // rows first through last.
  auto collect = [&](std::size_t first, std::size_t last) {
    std::vector<Seen> seen;
    layout->for_each_element(first, last, [&](const MapElement& e) {
      seen.push_back({e.kind, e.row, e.across, e.down});
    });
    return seen;
  };
  using K = MapElement::Kind;
  // Row 2 alone: its connector (across; "/a" has a later child, so no line down from here),
  // its box and label, then the lines down of "/a" (to row 3) and "/" (to row 4).
  EXPECT_EQ(collect(2, 2), (std::vector<Seen>{{K::Connector, 2, true, false},
                                              {K::Box, 2, false, false},
                                              {K::Label, 2, false, false},
                                              {K::Connector, 3, false, true},
                                              {K::Connector, 4, false, true}}));
  // Rows 0 and 1: their lines down to rows 3 and 4 run on below the band.
  EXPECT_EQ(collect(0, 1), (std::vector<Seen>{{K::Box, 0, false, false},
                                              {K::Label, 0, false, false},
                                              {K::Connector, 1, true, false},
                                              {K::Box, 1, false, false},
                                              {K::Label, 1, false, false},
                                              {K::Connector, 3, false, true},
                                              {K::Connector, 4, false, true}}));
  const auto all = collect(0, 4);
  // 5 rows give 5 boxes and 5 labels, plus one connector for each of the 4 non-root rows.
  EXPECT_EQ(all.size(), 5u * 2 + 4u);  // box and label per row, one connector per child
  EXPECT_EQ(all.back(), (Seen{K::Label, 4, false, false}));
  // The connector to row 4 is both across and down, and it is drawn just before row 4's box and
  // label.
  EXPECT_EQ(all[all.size() - 3], (Seen{K::Connector, 4, true, true}));
  // A range with first after last yields no elements.
  EXPECT_TRUE(collect(3, 2).empty());
}

TEST(FolderMapLayout, RowsBetweenFindsTheBoxesOfAYRange) {
  // The layout has 10 rows, so box tops lie at 30 + 80 × row and row 0's box spans y 30 to 80.
  const auto layout = layout_of(hits_for(10, 2));
  using Range = std::pair<std::size_t, std::size_t>;
  // Range{1, 0}, with first greater than last, is how an empty result comes back.
  EXPECT_EQ(layout->rows_between(0, 29), (Range{1, 0}));   // above the first box: none
  EXPECT_EQ(layout->rows_between(0, 30), (Range{0, 0}));
  // Both edges count: y 80 touches the bottom of row 0 and y 110 the top of row 1.
  EXPECT_EQ(layout->rows_between(80, 110), (Range{0, 1}));  // lower edge of row 0, top of row 1
  EXPECT_EQ(layout->rows_between(81, 109), (Range{1, 0}));  // between two boxes
  EXPECT_EQ(layout->rows_between(-1e9, 1e9), (Range{0, 9}));
  EXPECT_EQ(layout->rows_between(1e9, 2e9), (Range{1, 0}));
}

TEST(FolderMapExportPlan, SizeThresholdsAreStrict) {
  struct Case {
    std::size_t folders;
    int deepest;
    std::int64_t width;
    std::int64_t height;
    MapScaleQuestion::Kind kind;
  };
  using K = MapScaleQuestion::Kind;
  // Heights are 30 + 80 × folders + 100 and widths 50 + 240 × deepest + 600. For example, 99
  // folders give 8050. The cases sit on both sides of 8000 (from 7970 to 8050) and of 16000 (from
  // 15970 to 16050), for width and for height.
  const Case cases[] = {
      {98, 30, 50 + 240 * 30 + 600, 7970, K::None},
      {99, 30, 7850, 8050, K::Confirm},
      {198, 30, 7850, 15970, K::Confirm},
      {199, 30, 7850, 16050, K::Danger},
      {200, 6, 2090, 16130, K::Danger},
      {40, 30, 7850, 3330, K::None},
      {40, 31, 8090, 3330, K::Confirm},  // the width alone counts as well
      {70, 65, 16250, 5730, K::Danger},
  };
  for (const auto& c : cases) {
    const MapSize size = layout_of(hits_for(c.folders, c.deepest))->calc_size();
    EXPECT_EQ(size.folders, c.folders);
    EXPECT_EQ(size.width, c.width) << c.folders;
    EXPECT_EQ(size.height, c.height) << c.folders;
    EXPECT_EQ(map_scale_question(size).kind, c.kind) << c.folders << " " << c.deepest;
  }
}

TEST(FolderMapExportPlan, TheDangerBoxOffersTheSafeRatioItself) {
  const MapSize size = layout_of(hits_for(200, 6))->calc_size();
  const MapScaleQuestion question = map_scale_question(size);
  ASSERT_EQ(question.kind, MapScaleQuestion::Kind::Danger);
  EXPECT_EQ(question.title, "サイズ上限エラー (危険)");
  // 8000 / 16130 is about 0.496, and the offered percent, 49, is that ratio rounded down.
  EXPECT_EQ(question.percent, 49);
  EXPECT_EQ(question.text,
            "マップが規格外に巨大です（2090 x 16130 ピクセル）。\n\n"
            "このままではPCがフリーズする危険があるため、原寸大での出力はできません。\n\n"
            "[はい] 安全なサイズ (49%) まで自動縮小して出力する\n"
            "[いいえ] 50%に縮小して強制出力する (自己責任)\n"
            "[キャンセル] 中止");
  const auto yes = map_scale_for_answer(question, Dialogs::Answer::Yes);
  ASSERT_TRUE(yes);
  EXPECT_DOUBLE_EQ(*yes, 8000.0 / 16130.0);
  const MapPixelSize pixels = map_pixel_size(size, *yes);
  // 2090 × 0.496 is about 1036.6, kept as 1036, and 16130 × the ratio comes to exactly 8000.
  EXPECT_EQ(pixels.width, 1036);
  EXPECT_EQ(pixels.height, 8000);
  EXPECT_EQ(map_scale_for_answer(question, Dialogs::Answer::No), 0.5);
  EXPECT_EQ(map_scale_for_answer(question, Dialogs::Answer::Cancel), std::nullopt);
}

TEST(FolderMapExportPlan, TheConfirmBoxHalvesOrKeepsTheSize) {
  const MapSize size = layout_of(hits_for(99, 30))->calc_size();
  const MapScaleQuestion question = map_scale_question(size);
  ASSERT_EQ(question.kind, MapScaleQuestion::Kind::Confirm);
  EXPECT_EQ(question.title, "確認");
  EXPECT_EQ(question.text,
            "マップが巨大です（7850 x 8050 ピクセル）。\n"
            "そのまま保存するとファイル容量やメモリ消費が非常に大きくなります。\n"
            "縮小して保存しますか？\n\n"
            "[はい] 50%に縮小して保存\n"
            "[いいえ] 原寸大で保存\n"
            "[キャンセル] 中止");
  EXPECT_EQ(map_scale_for_answer(question, Dialogs::Answer::Yes), 0.5);
  EXPECT_EQ(map_scale_for_answer(question, Dialogs::Answer::No), 1.0);
  EXPECT_EQ(map_scale_for_answer(question, Dialogs::Answer::Cancel), std::nullopt);
  // A 650 × 450 map is under both limits, so a yes there still keeps the full size.
  EXPECT_EQ(map_scale_for_answer(map_scale_question(MapSize{650, 450, 4}), Dialogs::Answer::Yes),
            1.0);
}

TEST(FolderMapExportPlan, FontAndLineSizesFollowTheScale) {
  struct Case {
    double scale;
    int font_size;
    int label_pixels;
    double fallback_for_five;
    int line_width;
  };
  // The font size is 12 × scale with the fraction dropped: 0.7 gives 8 and 0.496 gives 5. The
  // label pixels never go below 8. The fallback for five is 5 × the font size. The line width is 1
  // except at scale 2.5, where it is 2.
  const Case cases[] = {
      {1.0, 12, 12, 60, 1}, {0.5, 6, 8, 30, 1}, {8000.0 / 16130, 5, 8, 25, 1},
      {0.7, 8, 8, 40, 1},   {0.01, 0, 8, 0, 1}, {2.5, 30, 30, 150, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_font_size(c.scale), c.font_size) << c.scale;
    EXPECT_EQ(map_label_pixels(c.scale), c.label_pixels) << c.scale;
    EXPECT_EQ(map_fallback_line_width(c.scale, 5), c.fallback_for_five) << c.scale;
    EXPECT_EQ(map_line_width(c.scale), c.line_width) << c.scale;
  }
}

TEST(FolderMapExportPlan, PixelSizesAreWholePartsAndNeverZero) {
  const MapSize size{2090, 16130, 200};
  // 2090 × 0.5 and 16130 × 0.5 are whole, 1045 and 8065.
  EXPECT_EQ(map_pixel_size(size, 0.5).width, 1045);
  EXPECT_EQ(map_pixel_size(size, 0.5).height, 8065);
  // 650 × 8000 / 80000130 is about 0.065, and the width is raised to 1 instead of 0.
  EXPECT_EQ(map_pixel_size(MapSize{650, 80000130, 1000000}, 8000.0 / 80000130).width, 1);
}

}  // namespace
}  // namespace tandrel
