// The gallery's rules without a window: tile size, columns, sort, metadata, path text, wheel
// steps and the grid's placement of tiles.

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gallery/gallery_items.h"
#include "gallery/gallery_layout.h"
#include "gallery/gallery_order.h"
#include "gallery/gallery_wheel.h"
#include "gallery_fixture.h"

namespace tandrel {
namespace {

using testing::GallerySandbox;

// The text is trimmed, including ideographic spaces; full-width digits and a leading "+" are
// accepted. Anything else, and any value of 0 or below, gives the default of 120. Values above
// 1024 are clamped to 1024, and so is a digit string too long for an int.
TEST(GalleryTileSize, EntryTextGivesTheTileSize) {
  const struct {
    QString text;
    int size;
  } cases[] = {
      {QStringLiteral("120"), 120},
      {QStringLiteral("80"), 80},
      {QStringLiteral(" 80 "), 80},
      {QStringLiteral("\t64\n"), 64},
      {QStringLiteral("\u300080\u3000"), 80},      // ideographic spaces
      {QStringLiteral("\uFF18\uFF10"), 80},        // full-width digits
      {QStringLiteral("+96"), 96},
      {QStringLiteral("1"), 1},
      {QStringLiteral("1000"), 1000},
      {QStringLiteral("abc"), 120},
      {QString(), 120},
      {QStringLiteral("   "), 120},
      {QStringLiteral("8 0"), 120},
      {QStringLiteral("80px"), 120},
      {QStringLiteral("1.5"), 120},
      {QStringLiteral("\u00B2"), 120},             // a superscript is no decimal digit
      {QStringLiteral("+"), 120},
      // Chosen bounds: 0 and below read as no size, above 1024 as 1024.
      {QStringLiteral("0"), 120},
      {QStringLiteral("-5"), 120},
      {QStringLiteral("1024"), 1024},
      {QStringLiteral("1025"), 1024},
      {QStringLiteral("99999999999999999999999"), 1024},
  };
  for (const auto& c : cases) EXPECT_EQ(tile_size_from_text(c.text), c.size) << c.text.toStdString();
}

// Expected columns are width / (tile + 25), but never fewer than one: 290 / 145 = 2, 289 / 145 =
// 1, 900 / 26 = 34; a zero or negative width, or a tile wider than the window, still gives one.
TEST(GalleryColumns, WidthDividedByTilePlusAllowance) {
  const struct {
    int width, tile, columns;
  } cases[] = {
      {900, 120, 6}, {900, 1000, 1}, {145, 120, 1}, {289, 120, 1}, {290, 120, 2},
      {1, 120, 1},   {0, 120, 1},    {-20, 120, 1}, {900, 1, 34},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gallery_column_count(c.width, c.tile), c.columns) << c.width << " / " << c.tile;
}

// −delta / 120 with truncation toward zero: 239 gives −1, −241 gives 2, and anything under a full
// notch gives 0.
TEST(GalleryWheel, StepsAreWholeNotchesTowardZero) {
  const struct {
    int delta, units;
  } cases[] = {{120, -1}, {-120, 1}, {240, -2}, {-360, 3}, {119, 0}, {-119, 0},
               {0, 0},    {239, -1}, {-241, 2}};
  for (const auto& c : cases) EXPECT_EQ(wheel_scroll_units(c.delta), c.units) << c.delta;
}

// Each row becomes an item whose path is "/d/" plus its name, with the given mtime and size.
std::vector<GalleryItem> items_of(std::initializer_list<std::tuple<const char*, double, std::int64_t>> rows) {
  std::vector<GalleryItem> items;
  for (const auto& [name, mtime, size] : rows) items.push_back({std::string("/d/") + name, name, mtime, size});
  return items;
}

std::vector<std::string> names(const std::vector<GalleryItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.name);
  return out;
}

// Comparison is by code point, so "A" (U+0041) < "B" < "_" (U+005F) < "a" < "b" < "あ", and "A10"
// comes before "A9" because '1' < '9'; descending reverses this completely.
TEST(GallerySort, NamesByCodePointsUpperCaseFirst) {
  auto items = items_of({{"b.jpg", 0, 0}, {"B.jpg", 0, 0}, {"a.jpg", 0, 0}, {"\xE3\x81\x82.jpg", 0, 0},
                         {"_x.jpg", 0, 0}, {"A10.jpg", 0, 0}, {"A9.jpg", 0, 0}});
  sort_gallery_items(items, GallerySortKey::Name, false);
  EXPECT_EQ(names(items), (std::vector<std::string>{"A10.jpg", "A9.jpg", "B.jpg", "_x.jpg", "a.jpg",
                                                    "b.jpg", "\xE3\x81\x82.jpg"}));
  sort_gallery_items(items, GallerySortKey::Name, true);
  EXPECT_EQ(names(items).front(), "\xE3\x81\x82.jpg");
  EXPECT_EQ(names(items).back(), "A10.jpg");
}

TEST(GallerySort, NamesThatAreNotUtf8TakeTheirPlaceAmongTheOthers) {
  // The byte 0xE9 counts as U+DCE9: "caf\xE9" comes after "cafe", and a name that begins with
  // such a byte would come after "あ" (U+3042) and before U+E000.
  auto items = items_of({{"\xEE\x80\x80", 0, 0}, {"caf\xE9", 0, 0}, {"\xE3\x81\x82", 0, 0},
                         {"cafe", 0, 0}, {"\xE9t\xE9", 0, 0}});
  // Traced: "cafe" < "caf"+U+DCE9 since 'e' is U+0065; "あ" is U+3042; U+DCE9 then follows; and
  // "\xEE\x80\x80" decodes to U+E000, which comes last.
  sort_gallery_items(items, GallerySortKey::Name, false);
  EXPECT_EQ(names(items), (std::vector<std::string>{"cafe", "caf\xE9", "\xE3\x81\x82", "\xE9t\xE9",
                                                    "\xEE\x80\x80"}));
}

TEST(GallerySort, EqualKeysKeepTheirCurrentOrderInBothDirections) {
  // Sizes: p=2, q=1, r=2, s=1, t=3 in this order; dates all equal.
  auto items = items_of({{"p", 5, 2}, {"q", 5, 1}, {"r", 5, 2}, {"s", 5, 1}, {"t", 5, 3}});
  // Descending by size from p,q,r,s,t: t(3), then p and r (2) and q and s (1), each pair still in
  // its current order and not reversed.
  sort_gallery_items(items, GallerySortKey::Size, true);
  EXPECT_EQ(names(items), (std::vector<std::string>{"t", "p", "r", "q", "s"}));
  sort_gallery_items(items, GallerySortKey::Size, false);
  // The ascending sort starts from the descending result and keeps q before s and p before r; only
  // the keys are reversed, never the ties.
  EXPECT_EQ(names(items), (std::vector<std::string>{"q", "s", "p", "r", "t"}));
  // Equal dates: nothing moves, whichever the direction.
  sort_gallery_items(items, GallerySortKey::Mtime, true);
  EXPECT_EQ(names(items), (std::vector<std::string>{"q", "s", "p", "r", "t"}));
  sort_gallery_items(items, GallerySortKey::Mtime, false);
  EXPECT_EQ(names(items), (std::vector<std::string>{"q", "s", "p", "r", "t"}));
  // Equal names (two folders): their order stays.
  auto twins = std::vector<GalleryItem>{{"/x/a", "a", 1, 1}, {"/y/a", "a", 2, 2}, {"/z/0", "0", 3, 3}};
  // Descending by name puts the two "a" items ahead of "0", and the one from /x stays ahead of the
  // one from /y.
  sort_gallery_items(twins, GallerySortKey::Name, true);
  EXPECT_EQ(twins[0].path, "/x/a");
  EXPECT_EQ(twins[1].path, "/y/a");
  EXPECT_EQ(twins[2].path, "/z/0");
}

TEST(GallerySort, DatesAndSizesAsNumbers) {
  auto items = items_of({{"new", 1.7e9, 10}, {"gone", 0, 0}, {"old", 9.5e8, 200}, {"mid", 1.2e9, 3}});
  sort_gallery_items(items, GallerySortKey::Mtime, false);
  // The 0 mtime of "gone" (as for an unreadable file) sorts first: 0 < 9.5e8 < 1.2e9 < 1.7e9.
  EXPECT_EQ(names(items), (std::vector<std::string>{"gone", "old", "mid", "new"}));
  sort_gallery_items(items, GallerySortKey::Size, false);
  EXPECT_EQ(names(items), (std::vector<std::string>{"gone", "mid", "new", "old"}));
  sort_gallery_items(items, GallerySortKey::Size, true);
  EXPECT_EQ(names(items), (std::vector<std::string>{"old", "new", "mid", "gone"}));
}

TEST(GalleryItems, MetadataOfEachFileAndZeroWhereItCannotBeRead) {
  GallerySandbox sandbox;
  const std::string plain = sandbox.write("plain.jpg", std::string(1234, 'x'));
  const std::string latin1 = sandbox.write("caf\xE9.png", "abc");
  const std::string fifo = sandbox.file("pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = sandbox.file("missing.jpg");
  // utimbuf is {access time, modification time}; the item's mtime must come out as the
  // modification time, 1500000000.
  struct utimbuf times {1000000000, 1500000000};
  ASSERT_EQ(::utime(plain.c_str(), &times), 0);

  // Every input path yields an item in input order: the missing file and a relative path that
  // names nothing get zero size and mtime, and the name is the last path component, kept as raw
  // bytes.
  const auto items = read_gallery_items({plain, missing, latin1, fifo, "relative/none.png"});
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].path, plain);
  EXPECT_EQ(items[0].name, "plain.jpg");
  EXPECT_EQ(items[0].mtime, 1500000000.0);
  EXPECT_EQ(items[0].size, 1234);
  EXPECT_EQ(items[1].mtime, 0.0);
  EXPECT_EQ(items[1].size, 0);
  EXPECT_EQ(items[2].name, "caf\xE9.png");
  EXPECT_EQ(items[2].size, 3);
  EXPECT_EQ(items[3].size, 0);  // a FIFO has a status; reading it never starts
  EXPECT_GT(items[3].mtime, 0.0);
  EXPECT_EQ(items[4].name, "none.png");
  EXPECT_EQ(items[4].size, 0);
}

// Successive sorts of one list, each checked against a stable sort of the items by their keys:
// the order must come out the same whatever the earlier sorts left, with equal keys (equal
// names in two folders, 0 and -0, equal sizes) in their current order.
TEST(GallerySort, EverySortAgreesWithAStableSortOfTheItems) {
  // The pools hold an empty name, non-UTF-8 names, 0.0 and −0.0, negative dates, and sizes up to
  // INT64_MAX and −1, to exercise ties and extremes.
  const std::vector<std::string> names = {"a", "A", "b.jpg", "B.jpg", "_x", "\xE3\x81\x82", "caf\xE9", "cafe",
                                          "\xE9t\xE9", "\xEE\x80\x80", "a10", "a9", "", ".hidden"};
  const std::vector<double> dates = {0.0, -0.0, -86400.5, 1.5, 1.7e9, 1.7e9 + 0.25, 9.5e8, -1e12, 4e9};
  const std::vector<std::int64_t> sizes = {0, 1, 255, 256, 65536, std::int64_t(1) << 40, INT64_MAX, -1};
  // The model compares names by name_code_points and dates and sizes with "<"; since −0.0 < 0.0 is
  // false, the two zeros count as equal keys and must keep their order.
  const auto model_key_less = [](GallerySortKey key, const GalleryItem& a, const GalleryItem& b) {
    switch (key) {
      case GallerySortKey::Name: return name_code_points(a.name) < name_code_points(b.name);
      case GallerySortKey::Mtime: return a.mtime < b.mtime;
      case GallerySortKey::Size: return a.size < b.size;
    }
    return false;
  };
  // Sizes include 0 and 1; the seed depends only on the count, so every run draws the same items.
  for (const std::size_t count : {0u, 1u, 2u, 17u, 300u, 5000u}) {
    std::mt19937 random(unsigned(count) + 7);
    std::vector<GalleryItem> items;
    for (std::size_t i = 0; i < count; ++i) {
      // About one name in three gets a number appended, making pairs such as "a1" and "a10" and
      // more duplicates.
      const std::string suffix = random() % 3 == 0 ? std::to_string(random() % 50) : "";
      const std::string name = names[random() % names.size()] + suffix;
      // The folder, i % 4, is part of the path so equal names can still be told apart when orders
      // are compared by path.
      items.push_back({"/d" + std::to_string(i % 4) + "/" + name, name, dates[random() % dates.size()],
                       sizes[random() % sizes.size()]});
    }
    // The list itself never moves: `order` holds indexes into it, sort() rearranges only `order`,
    // and list[order[i]] is the item shown at tile i.
    const GalleryItemList list(items);
    GalleryOrder order = list.opening_order();
    // The model starts in the items' own order, so opening_order() is expected to give that order
    // too.
    std::vector<GalleryItem> model = items;
    for (int step = 0; step < 24; ++step) {
      const auto key = GallerySortKey(random() % 3);
      const bool descending = random() % 2 == 1;
      list.sort(order, key, descending);
      // Descending swaps the arguments rather than reversing the result, so items with equal keys
      // stay in their current order, as the list must keep them.
      std::stable_sort(model.begin(), model.end(), [&](const GalleryItem& a, const GalleryItem& b) {
        return descending ? model_key_less(key, b, a) : model_key_less(key, a, b);
      });
      ASSERT_EQ(order.size(), model.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(list[order[i]].path, model[i].path)
            << count << " items, step " << step << ", key " << int(key) << (descending ? " descending" : "")
            << ", tile " << i;
      }
    }
  }
}

// From a few thousand files on, the statuses are read by several threads and the names ranked
// beside them: each status must still land on its own item.
TEST(GalleryItems, ALargeListGetsEachStatusOnItsOwnItem) {
  GallerySandbox sandbox;
  std::vector<std::string> paths;
  // 7919 has no factor in common with 2600 (2³·5²·13), so (i·7919) % 2600 visits each of 0…2599
  // once and every name is unique; for example, i = 1 gives f119.jpg.
  for (int i = 0; i < 2600; ++i) {
    // Names in no order, so the ranking has something to do.
    const std::string name = "f" + std::to_string((i * 7919) % 2600) + ".jpg";
    // Every eleventh path is never created, so its status must come back as zero size and mtime.
    if (i % 11 == 0) {
      paths.push_back(sandbox.file(name));  // never made
      continue;
    }
    // Size i % 97 and mtime 1e9 + i tie each status to its index, so a status landing on the wrong
    // item shows up in the check below.
    paths.push_back(sandbox.write(name, std::string(std::size_t(i % 97), 'x')));
    struct utimbuf times {1000000000, 1000000000 + i};
    ASSERT_EQ(::utime(paths.back().c_str(), &times), 0);
  }
  const auto list = GalleryItemList::read(paths);
  ASSERT_EQ(list->size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Indexing the list directly gives input order, independent of any sort.
    const GalleryItem item = (*list)[i];
    ASSERT_EQ(item.path, paths[i]);
    ASSERT_EQ(item.name, paths[i].substr(paths[i].rfind('/') + 1));
    ASSERT_EQ(item.size, i % 11 == 0 ? 0 : std::int64_t(i % 97)) << item.path;
    ASSERT_EQ(item.mtime, i % 11 == 0 ? 0.0 : 1000000000.0 + double(i)) << item.path;
  }
  GalleryOrder order = list->opening_order();
  list->sort(order, GallerySortKey::Name, false);
  for (std::size_t i = 1; i < order.size(); ++i)
    ASSERT_LT((*list)[order[i - 1]].name, (*list)[order[i]].name);
  list->sort(order, GallerySortKey::Mtime, true);
  for (std::size_t i = 1; i < order.size(); ++i)
    ASSERT_GE((*list)[order[i - 1]].mtime, (*list)[order[i]].mtime);
}

// Valid UTF-8 is decoded, and each byte that is not part of a valid sequence becomes \x plus two
// uppercase hex digits, while a plain ASCII byte among them stays as it is (0x7B shows as "{");
// overlong, surrogate and cut-short sequences are escaped byte by byte.
TEST(GalleryItems, PathsAreShownReadably) {
  const struct {
    std::string path;
    QString text;
  } cases[] = {
      {"/photos/a.jpg", QStringLiteral("/photos/a.jpg")},
      {"/写真/\xF0\x9F\x93\xB7.jpg", QStringLiteral("/写真/📷.jpg")},
      {"/d/caf\xE9.jpg", QStringLiteral("/d/caf\\xE9.jpg")},
      {"/d/\x93\xFA\x96\x7B.jpg", QStringLiteral("/d/\\x93\\xFA\\x96{.jpg")},  // Shift_JIS 日本
      {"/d/\xC0\xAF", QStringLiteral("/d/\\xC0\\xAF")},                         // overlong "/"
      {"/d/\xED\xA0\x80", QStringLiteral("/d/\\xED\\xA0\\x80")},                // a surrogate
      {"/d/\xE3\x81", QStringLiteral("/d/\\xE3\\x81")},                         // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(readable_path(c.path), c.text) << c.path;
}

TEST(GalleryGrid, GreyTilesAreSquaresWithSevenPixelsAround) {
  GalleryGridLayout grid;
  // reset(count, tile, columns): 7 tiles in 3 columns make 3 rows; each cell is tile + 14 = 134
  // wide and tall, with the image 7 pixels in from its corner.
  grid.reset(7, 120, 3);
  EXPECT_EQ(grid.rows(), 3);
  EXPECT_EQ(grid.tile_rect(0), QRect(7, 7, 120, 120));
  EXPECT_EQ(grid.tile_rect(1), QRect(7 + 134, 7, 120, 120));
  EXPECT_EQ(grid.tile_rect(4), QRect(7 + 134, 7 + 134, 120, 120));
  // Tile 6 is 6 / 3 = row 2 and 6 % 3 = column 0.
  EXPECT_EQ(grid.tile_rect(6), QRect(7, 7 + 2 * 134, 120, 120));
  EXPECT_EQ(grid.content_size(), QSize(3 * 134, 3 * 134));
  GalleryGridLayout one;
  // A 1000 tile in a 900-wide window still gets one column, so two tiles make two rows: 1014 x
  // 2028.
  one.reset(2, 1000, gallery_column_count(900, 1000));
  EXPECT_EQ(one.content_size(), QSize(1014, 2028));
}

// A column is as wide as its widest tile and a row as tall as its tallest, with a tile that has no
// image yet counting as the full square; smaller images are centred in their cell.
TEST(GalleryGrid, TilesTakeTheirImagesSizeAndRowsTheirTallestTile) {
  GalleryGridLayout grid;
  grid.reset(6, 120, 3);
  grid.set_tile_size(0, {120, 90});
  grid.set_tile_size(1, {120, 80});
  // Row 0 still holds a grey tile: it stays 120 tall, and the smaller tiles sit in the middle.
  EXPECT_EQ(grid.tile_rect(0), QRect(7, 7 + 15, 120, 90));
  EXPECT_EQ(grid.tile_rect(1), QRect(141, 7 + 20, 120, 80));
  grid.set_tile_size(2, {120, 60});
  // Now its tallest tile is 90 high: the row shrinks and the next row moves up.
  EXPECT_EQ(grid.tile_rect(0), QRect(7, 7, 120, 90));
  EXPECT_EQ(grid.tile_rect(2), QRect(2 * 134 + 7, 7 + 15, 120, 60));
  // Row 1 now starts at 90 + 14 and its image 7 below that, at 111.
  EXPECT_EQ(grid.tile_rect(3), QRect(7, 90 + 14 + 7, 120, 120));
  // A column is as wide as its widest tile.
  grid.set_tile_size(1, {40, 120});
  grid.set_tile_size(4, {50, 120});
  // Column 1 is now 50 wide (tile 4), so tile 1 (40 wide) is centred 5 in, and column 2 starts 50
  // + 14 = 64 after column 1.
  EXPECT_EQ(grid.tile_rect(1), QRect(134 + 7 + 5, 7, 40, 120));
  EXPECT_EQ(grid.tile_rect(2).x(), 134 + 64 + 7);
  // Row 0 is back to 120 because tile 1 is now 120 tall.
  EXPECT_EQ(grid.content_size(), QSize(134 + 64 + 134, 120 + 14 + 120 + 14));
  // An image larger than its box (a thumbnailer's) is placed within the tile's square.
  grid.set_tile_size(5, {4000, 3000});
  // The size the grid reports is 120 x 120 rather than the image's own 4000 x 3000.
  EXPECT_EQ(grid.tile_image_size(5), QSize(120, 120));
}

// With 4 columns of 100 tiles the pitch is 114; tile 0 at 100 x 50 sits at y = 7 + (100 − 50) / 2
// = 32. Only points inside an image rectangle hit: (106, 81) is tile 0's last pixel, margins and
// gaps miss, and (349, 235) would be tile 11, past the last tile, 9.
TEST(GalleryGrid, HitsOnlyTheImagesAndFindsTheRowsInABand) {
  GalleryGridLayout grid;
  grid.reset(10, 100, 4);
  grid.set_tile_size(0, {100, 50});
  ASSERT_EQ(grid.tile_rect(0), QRect(7, 32, 100, 50));
  const struct {
    QPoint point;
    std::optional<std::size_t> tile;
  } hits[] = {{{7, 32}, 0},       {{106, 81}, 0},      {{7, 31}, std::nullopt}, {{3, 50}, std::nullopt},
              {{114 + 7, 7}, 1},  {{120, 50}, std::nullopt}, {{7, 114 + 7}, 4}, {{114 + 7, 2 * 114 + 7}, 9},
              {{3 * 114 + 7, 2 * 114 + 7}, std::nullopt},  {{-1, 10}, std::nullopt}, {{10, 9999}, std::nullopt}};
  for (const auto& hit : hits)
    EXPECT_EQ(grid.tile_at(hit.point), hit.tile) << hit.point.x() << "," << hit.point.y();

  using Band = std::pair<std::size_t, std::size_t>;
  // tiles_in_band(top, bottom) returns the half-open range of tile indexes in the rows that meet
  // [top, bottom): 113–115 spans rows 0 and 1 (tiles 0–7), 114–228 only row 1, and the partial
  // last row ends at tile 10; a band below the grid gives (0, 0).
  EXPECT_EQ(grid.tiles_in_band(0, 1), Band(0, 4));
  EXPECT_EQ(grid.tiles_in_band(113, 115), Band(0, 8));
  EXPECT_EQ(grid.tiles_in_band(114, 228), Band(4, 8));
  EXPECT_EQ(grid.tiles_in_band(200, 5000), Band(4, 10));
  EXPECT_EQ(grid.tiles_in_band(5000, 6000), Band(0, 0));
  GalleryGridLayout empty;
  // Zero tiles give a 0 x 0 content size, margins included, and no hits.
  empty.reset(0, 120, 6);
  EXPECT_EQ(empty.content_size(), QSize(0, 0));
  EXPECT_EQ(empty.tiles_in_band(0, 100), Band(0, 0));
  EXPECT_EQ(empty.tile_at({10, 10}), std::nullopt);
}

// The grid answers from running sums; here it is checked against placement worked out from
// scratch after every change, over sizes that grow and shrink rows and columns in any order.
TEST(GalleryGrid, PlacementFollowsEveryChangeAsIfWorkedOutAfresh) {
  // 61 tiles in 1, 3 and 7 columns; the last two leave a partial last row.
  const int tile = 50;
  for (const int columns : {1, 3, 7}) {
    const std::size_t count = 61;
    GalleryGridLayout grid;
    grid.reset(count, tile, columns);
    std::vector<QSize> sizes(count, QSize(tile, tile));
    unsigned state = 12345u + unsigned(columns);
    // A small linear congruential generator with a fixed seed per column count, so every run makes
    // the same 400 changes.
    const auto next = [&state](int limit) {
      state = state * 1103515245u + 12345u;
      return int((state >> 8) % unsigned(limit));
    };
    for (int step = 0; step < 400; ++step) {
      const auto index = std::size_t(next(int(count)));
      const QSize size(1 + next(tile), 1 + next(tile));
      sizes[index] = size;
      grid.set_tile_size(index, size);
      // The full recomputation runs only on every 37th step and on the last one, to keep the test
      // quick.
      if (step % 37 != 0 && step != 399) continue;
      const std::size_t rows = (count + std::size_t(columns) - 1) / std::size_t(columns);
      std::vector<int> width(std::size_t(columns), 0), height(rows, 0);
      for (std::size_t i = 0; i < count; ++i) {
        width[i % std::size_t(columns)] = std::max(width[i % std::size_t(columns)], sizes[i].width());
        height[i / std::size_t(columns)] = std::max(height[i / std::size_t(columns)], sizes[i].height());
      }
      std::vector<int> x(std::size_t(columns) + 1, 0), y(rows + 1, 0);
      // Running offsets: each column or row adds its widest or tallest image plus 14, so x.back()
      // and y.back() are the content size.
      for (std::size_t c = 0; c < std::size_t(columns); ++c) x[c + 1] = x[c] + width[c] + 14;
      for (std::size_t r = 0; r < rows; ++r) y[r + 1] = y[r] + height[r] + 14;
      ASSERT_EQ(grid.content_size(), QSize(x.back(), y.back())) << columns << " " << step;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t c = i % std::size_t(columns), r = i / std::size_t(columns);
        // Each image is centred in its cell with integer halving, 7 pixels in from the cell's
        // corner.
        const QRect expected(x[c] + 7 + (width[c] - sizes[i].width()) / 2,
                             y[r] + 7 + (height[r] - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
        ASSERT_EQ(grid.tile_rect(i), expected) << columns << " " << step << " " << i;
        // The centre of each expected rectangle must hit that tile.
        ASSERT_EQ(grid.tile_at(expected.center()), i);
      }
      for (std::size_t r = 0; r < rows; ++r) {
        const auto band = grid.tiles_in_band(y[r], y[r] + 1);
        ASSERT_EQ(band.first, r * std::size_t(columns)) << r;
        ASSERT_EQ(band.second, std::min(count, (r + 1) * std::size_t(columns))) << r;
        // The cell's last pixel row, y[r + 1] − 1, must still belong to row r, not row r + 1.
        const auto last_pixel = grid.tiles_in_band(y[r + 1] - 1, y[r + 1]);
        ASSERT_EQ(last_pixel.first, r * std::size_t(columns)) << r;
      }
    }
  }
}

}  // namespace
}  // namespace tandrel
