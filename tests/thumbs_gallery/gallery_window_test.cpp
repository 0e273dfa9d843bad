// A gallery window offscreen with a scripted engine: its controls, refreshes, the loader's tiles,
// the cache, clicks and the wheel.

#include <fcntl.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>

#include <gtest/gtest.h>

#include <set>

#include "gallery/gallery_layout.h"
#include "gallery/gallery_wheel.h"
#include "gallery_window_fixture.h"
#include "platform/desktop_services.h"
#include "platform/fake_opener.h"
#include "platform/file_drag.h"
#include "support/picture_words.h"
#include "thumbs/preview_description.h"
#include "thumbs/preview_texts.h"

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::GallerySandbox;
using testing::GalleryTest;
using testing::settle;
using testing::settle_until;

// Neither a plain nor a shared empty list opens a window, and with no gallery open nothing holds
// the wheel.
TEST_F(GalleryTest, AnEmptyListOpensNothing) {
  EXPECT_EQ(open_thumbnail_viewer(nullptr, std::vector<std::string>{}), nullptr);
  EXPECT_EQ(open_thumbnail_viewer(nullptr, std::make_shared<const std::vector<std::string>>()), nullptr);
  EXPECT_EQ(wheel_gallery(), nullptr);
}

// Opened directly rather than through open_gallery, so the state before the first refresh can
// still be checked.
TEST_F(GalleryTest, OpensWithItsControlsAndRefreshesAMomentLater) {
  QWidget master;
  GalleryWindow* gallery = open_thumbnail_viewer(&master, {"/nowhere/b.jpg", "/nowhere/a.jpg"});
  ASSERT_NE(gallery, nullptr);
  opened_.emplace_back(gallery);
  EXPECT_EQ(gallery->parentWidget(), &master);
  EXPECT_TRUE(gallery->isWindow());
  EXPECT_TRUE(gallery->isVisible());
  EXPECT_EQ(gallery->windowTitle(), QStringLiteral("Asset Gallery (Thumbnail View)"));
  EXPECT_LE(gallery->width(), 1450);
  EXPECT_LE(gallery->height(), 850);
  EXPECT_EQ(gallery->size_entry()->text(), QStringLiteral("120"));
  EXPECT_EQ(gallery->refresh_button()->text(), QStringLiteral("更新"));
  EXPECT_EQ(gallery->sort_button(GallerySortKey::Name)->text(), QStringLiteral("名前"));
  EXPECT_EQ(gallery->sort_button(GallerySortKey::Mtime)->text(), QStringLiteral("日付"));
  EXPECT_EQ(gallery->sort_button(GallerySortKey::Size)->text(), QStringLiteral("容量"));
  EXPECT_EQ(gallery->descending_check()->text(), QStringLiteral("降順"));
  EXPECT_FALSE(gallery->descending_check()->isChecked());
  EXPECT_EQ(gallery->preview_label()->text(), QStringLiteral("SELECT ASSET"));
  EXPECT_TRUE(gallery->path_label()->text().isEmpty());
  EXPECT_EQ(gallery->splitter()->handleWidth(), 4);
  // The newest gallery takes the wheel binding as soon as it opens.
  EXPECT_EQ(wheel_gallery(), gallery);
  // No tiles before the first refresh. The metadata is read in the background: the items in
  // the order given, metadata of missing files 0.
  EXPECT_EQ(gallery->refresh_count(), 0);
  EXPECT_EQ(gallery->tile_view()->grid().count(), 0u);
  // The file count is known at once, before any metadata has been read.
  EXPECT_EQ(gallery->file_count(), 2u);
  ASSERT_TRUE(settle_until([gallery] { return gallery->items_read(); }));
  ASSERT_EQ(gallery->items().size(), 2u);
  EXPECT_EQ(gallery->items()[0].name, "b.jpg");
  // Items keep the given order until the first refresh. Item 1 is a.jpg, a missing file, so its
  // size and mtime are 0.
  EXPECT_EQ(gallery->items()[1].size, 0);
  EXPECT_EQ(gallery->items()[1].mtime, 0.0);

  ASSERT_TRUE(settle_until([gallery] { return gallery->refresh_count() == 1; }));
  // The first refresh sorts by name ascending, so a.jpg now leads.
  EXPECT_EQ(item_paths(gallery), (std::vector<std::string>{"/nowhere/a.jpg", "/nowhere/b.jpg"}));
  EXPECT_EQ(gallery->tile_view()->grid().count(), 2u);
}

TEST_F(GalleryTest, TilesAreGreyAtOnceAndFillInWithEveryThumbnailCached) {
  // The shut gate holds every engine call, so the grid can be examined before any thumbnail
  // arrives.
  engine->shut_gate();
  engine->set_answer([](const std::string& path, QSize box) {
    // Portrait for odd numbers, landscape for even ones.
    const bool odd = (path[path.size() - 5] - '0') % 2 == 1;  // the last digit before ".jpg"
    // For img00001.jpg the character five from the end is '1', which is odd, so the answer is a 90
    // x 120 portrait. Even numbers give 120 x 90.
    return FakeEngine::filled(odd ? QSize(box.width() * 3 / 4, box.height()) : QSize(box.width(), box.height() * 3 / 4));
  });
  const auto paths = numbered_paths(30);
  GalleryWindow* gallery = open_gallery(paths);
  ASSERT_NE(gallery, nullptr);
  const GalleryTileView* view = gallery->tile_view();
  EXPECT_EQ(gallery->tile_size(), 120);
  EXPECT_EQ(gallery->columns(), gallery_column_count(view->viewport()->width(), 120));
  EXPECT_EQ(view->grid().columns(), gallery->columns());
  ASSERT_EQ(view->grid().count(), 30u);
  EXPECT_EQ(shown_tiles(gallery), 0u);
  // Until its thumbnail arrives, each tile reserves the full 120 x 120 box.
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(view->grid().tile_image_size(i), QSize(120, 120));
  EXPECT_EQ(GALLERY_CACHE.size(), 0u);

  engine->open_gate();
  ASSERT_TRUE(settle());
  EXPECT_EQ(shown_tiles(gallery), 30u);
  for (std::size_t i = 0; i < 30; ++i) {
    const QPixmap tile = view->tile_pixmap(i);
    EXPECT_EQ(view->grid().tile_image_size(i), tile.size());
    const QPixmap* cached = GALLERY_CACHE.find(gallery->items()[i].path);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->cacheKey(), tile.cacheKey()) << "one copy of the pixels";
  }
  EXPECT_EQ(view->tile_pixmap(0).size(), QSize(120, 90));
  EXPECT_EQ(view->tile_pixmap(1).size(), QSize(90, 120));
  // The engine is always asked for the tile-size box; the answer alone decides the tile's shape.
  for (const auto& call : engine->calls()) EXPECT_EQ(call.second, QSize(120, 120));
}

TEST_F(GalleryTest, TheEntrysSizeTakesEffectAtTheNextRefresh) {
  GalleryWindow* gallery = open_gallery(numbered_paths(3));
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  // Surrounding spaces are ignored. Text that is not a positive number falls back to 120 rather
  // than to the previous size, so "abc" after " 80 " gives 120. Anything above 1024 is clamped to
  // 1024.
  const struct {
    QString text;
    int tile;
  } cases[] = {{QStringLiteral(" 80 "), 80},
               {QStringLiteral("abc"), 120},
               {QStringLiteral("0"), 120},
               {QStringLiteral("-40"), 120},
               {QStringLiteral("1000"), 1000},
               {QStringLiteral("100000"), 1024}};
  int refreshes = gallery->refresh_count();
  for (const auto& c : cases) {
    gallery->size_entry()->setText(c.text);
    EXPECT_EQ(gallery->refresh_count(), refreshes) << "typing alone refreshes nothing";
    gallery->refresh_button()->click();
    EXPECT_EQ(gallery->refresh_count(), ++refreshes);
    ASSERT_TRUE(settle());
    EXPECT_EQ(gallery->tile_size(), c.tile) << c.text.toStdString();
    EXPECT_EQ(gallery->size_entry()->text(), c.text) << "the entry keeps its text";
    EXPECT_EQ(gallery->columns(), gallery_column_count(gallery->tile_view()->viewport()->width(), c.tile));
    EXPECT_EQ(engine->calls().back().second, QSize(c.tile, c.tile));
    EXPECT_EQ(gallery->tile_view()->tile_pixmap(0).size(), QSize(c.tile, c.tile));
  }
}

TEST_F(GalleryTest, SortButtonsAndTheDescendingBoxEachRefresh) {
  GallerySandbox sandbox;
  // name, size, mtime: the three orders all differ.
  const struct {
    const char* name;
    int size;
    long mtime;
  } files[] = {{"b.png", 300, 1500000000}, {"C.png", 100, 1600000000}, {"a.png", 200, 1400000000}};
  std::vector<std::string> paths;
  for (const auto& file : files) {
    paths.push_back(sandbox.write(file.name, std::string(std::size_t(file.size), 'x')));
    struct timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, paths.back().c_str(), times, 0), 0);
  }
  GalleryWindow* gallery = open_gallery(paths);
  ASSERT_NE(gallery, nullptr);
  const auto names = [gallery] {
    std::string out;
    for (const auto& item : gallery->items()) out += item.name.substr(0, 1);
    return out;
  };
  // The default order is name ascending, and capital 'C' sorts before the lower-case names.
  EXPECT_EQ(names(), "Cab");
  // Sizes 100, 200 and 300 give C a b, and mtimes of 1.4, 1.5 and 1.6 billion seconds give a b C.
  // Pressing the active key again keeps the direction, so "baC" appears twice.
  const struct {
    std::function<void()> press;
    GallerySortKey key;
    bool descending;
    const char* order;
  } steps[] = {
      {[&] { gallery->sort_button(GallerySortKey::Size)->click(); }, GallerySortKey::Size, false, "Cab"},
      {[&] { gallery->descending_check()->click(); }, GallerySortKey::Size, true, "baC"},
      {[&] { gallery->sort_button(GallerySortKey::Size)->click(); }, GallerySortKey::Size, true, "baC"},
      {[&] { gallery->sort_button(GallerySortKey::Mtime)->click(); }, GallerySortKey::Mtime, true, "Cba"},
      {[&] { gallery->sort_button(GallerySortKey::Name)->click(); }, GallerySortKey::Name, true, "baC"},
      {[&] { gallery->descending_check()->click(); }, GallerySortKey::Name, false, "Cab"},
      {[&] { gallery->sort_button(GallerySortKey::Mtime)->click(); }, GallerySortKey::Mtime, false, "abC"},
  };
  for (const auto& step : steps) {
    const int before = gallery->refresh_count();
    const std::size_t calls_before = engine->calls().size();
    step.press();
    // Every press refreshes exactly once, even a repeat of the active key.
    EXPECT_EQ(gallery->refresh_count(), before + 1);
    EXPECT_EQ(gallery->sort_key(), step.key);
    EXPECT_EQ(gallery->descending(), step.descending);
    EXPECT_EQ(names(), step.order);
    ASSERT_TRUE(settle());
    // Every refresh loads every tile again. (A worker of the refresh before may still finish a
    // call it had begun, so the calls since the press are counted as a set.)
    const auto calls = engine->calls();
    // At least one call for each of the three files since the press.
    ASSERT_GE(calls.size(), calls_before + 3);
    std::set<std::string> since;
    for (std::size_t i = calls_before; i < calls.size(); ++i) since.insert(calls[i].first);
    EXPECT_EQ(since, std::set<std::string>(paths.begin(), paths.end()));
  }
}

// The metadata is read in the background. Whatever the user presses before it is in shows grey
// tiles at once, and the order it asked for follows once the metadata is there: one refresh,
// with the last key and direction, and every file loaded.
TEST_F(GalleryTest, PressesBeforeTheMetadataIsInTakeEffectOnceItIs) {
  GallerySandbox sandbox;
  std::vector<std::string> paths;
  // Sizes are 300, 100 and 200, so size descending gives a, c, b.
  for (const auto& [name, size] : {std::pair{"a.png", 300}, {"b.png", 100}, {"c.png", 200}})
    paths.push_back(sandbox.write(name, std::string(std::size_t(size), 'x')));
  GalleryWindow* gallery = open_thumbnail_viewer(nullptr, paths);
  ASSERT_NE(gallery, nullptr);
  opened_.emplace_back(gallery);
  // Nothing posted by the reading has run yet: the items cannot be in.
  ASSERT_FALSE(gallery->items_read());
  gallery->sort_button(GallerySortKey::Size)->click();
  gallery->descending_check()->click();
  EXPECT_EQ(gallery->tile_view()->grid().count(), 3u) << "grey tiles at once";
  // The presses record the key and the direction, but no refresh runs while the items are missing.
  EXPECT_EQ(gallery->refresh_count(), 0);
  gallery->tile_view()->activate_tile(0, false);
  EXPECT_TRUE(gallery->path_label()->text().isEmpty()) << "a tile of no file yet does nothing";
  // The first refresh comes due meanwhile (only the window's events run here, not the tasks the
  // reading posts): it too waits for the metadata.
  QElapsedTimer waited;
  waited.start();
  // Three times the first-refresh delay, processed in 10 ms slices, gives the delayed refresh
  // ample time to fire.
  while (waited.elapsed() < 3 * GalleryWindow::FIRST_REFRESH_DELAY_MS)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(gallery->refresh_count(), 0);

  ASSERT_TRUE(settle_until([gallery] { return gallery->refresh_count() >= 1; }));
  const auto names = [gallery] {
    std::string out;
    for (const auto& item : gallery->items()) out += item.name.substr(0, 1);
    return out;
  };
  // Size descending, as pressed before the metadata arrived: 300, 200, 100.
  EXPECT_EQ(names(), "acb");
  ASSERT_TRUE(settle());
  std::set<std::string> loaded;
  for (const auto& call : engine->calls()) loaded.insert(call.first);
  EXPECT_EQ(loaded, std::set<std::string>(paths.begin(), paths.end()));
}

// The names come before the statuses. A sort by name runs as soon as the names are in and its
// thumbnails load while the statuses of a slow mount are still being read; a sort by size waits
// for them with grey tiles, and what the earlier loader still delivers lands on no tile.
TEST_F(GalleryTest, ASortByNameNeedsOnlyTheNamesAndASortBySizeWaitsForTheStatuses) {
  engine->shut_gate();
  GallerySandbox sandbox;
  std::vector<std::string> paths;
  for (const auto& [name, size] : {std::pair{"c.png", 100}, {"a.png", 300}, {"b.png", 200}})
    paths.push_back(sandbox.write(name, std::string(std::size_t(size), 'x')));
  // Built with only a file count, so the items can be handed in step by step with take_items.
  QPointer<GalleryWindow> gallery = new GalleryWindow(nullptr, paths.size());
  opened_.emplace_back(gallery);
  gallery->show();
  // A refresh without items only waits: none is counted, yet three grey tiles are laid out.
  gallery->refresh();
  EXPECT_EQ(gallery->refresh_count(), 0);
  EXPECT_EQ(gallery->tile_view()->grid().count(), 3u);

  // named holds the names alone; its with_status, used below, adds the statuses.
  const auto named = GalleryItemList::named(paths);
  gallery->take_items(named);
  EXPECT_EQ(gallery->refresh_count(), 1) << "the waiting refresh ran with the names alone";
  EXPECT_FALSE(gallery->items_read());
  const auto names = [&gallery] {
    std::string out;
    for (const auto& item : gallery->items()) out += item.name.substr(0, 1);
    return out;
  };
  EXPECT_EQ(names(), "abc");
  // Three calls held at the gate show that the name-order loader has started.
  ASSERT_TRUE(engine->wait_for_waiting(3)) << "its thumbnails are being made";

  gallery->sort_button(GallerySortKey::Size)->click();
  EXPECT_EQ(gallery->refresh_count(), 1) << "a sort by size waits for the statuses";
  EXPECT_EQ(gallery->tile_view()->grid().count(), 3u);
  engine->open_gate();
  ASSERT_TRUE(settle());
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(gallery->tile_view()->tile_pixmap(i).isNull()) << "tile " << i << " waits for its own file";

  gallery->take_items(named->with_status());
  EXPECT_TRUE(gallery->items_read());
  // The arriving statuses run the waiting size sort as the second refresh: c, b, a hold 100, 200,
  // 300 bytes, in ascending order.
  EXPECT_EQ(gallery->refresh_count(), 2);
  EXPECT_EQ(names(), "cba");
  ASSERT_TRUE(settle());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(gallery->tile_view()->tile_pixmap(i).isNull()) << i;
}

TEST_F(GalleryTest, ASortMidLoadStartsOverAndTheEarlierThumbnailsOnlyReachTheCache) {
  engine->shut_gate();
  const auto paths = numbered_paths(12);
  // The second refresh (tiles of 80) finds no thumbnail for one file.
  const std::string lost = paths[5];
  engine->set_answer([lost](const std::string& path, QSize box) {
    // Only the 80 box fails for the lost file; the first refresh's 120 box succeeds.
    return path == lost && box.width() == 80 ? QImage() : FakeEngine::filled(box);
  });
  GalleryWindow* gallery = open_gallery(paths);
  ASSERT_NE(gallery, nullptr);
  // Four held calls show that the first refresh's loading is under way.
  ASSERT_TRUE(engine->wait_for_waiting(4));
  gallery->size_entry()->setText(QStringLiteral("80"));
  // Typing 80 does nothing by itself. The sort press refreshes with the new size and blanks every
  // tile.
  gallery->sort_button(GallerySortKey::Size)->click();
  EXPECT_EQ(shown_tiles(gallery), 0u);
  engine->open_gate();
  ASSERT_TRUE(settle());

  // One call from the first refresh at 120, plus three failed attempts at 80.
  EXPECT_EQ(engine->calls_for(lost), 1 + 3);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const QPixmap tile = gallery->tile_view()->tile_pixmap(i);
    if (gallery->items()[i].path == lost) {
      EXPECT_TRUE(tile.isNull()) << "the earlier refresh's thumbnail does not land on the new tile";
    } else {
      EXPECT_EQ(tile.size(), QSize(80, 80));
    }
  }
  const QPixmap* cached = GALLERY_CACHE.find(lost);
  ASSERT_NE(cached, nullptr);
  // The 120 x 120 thumbnail from the first refresh reaches the cache, though no tile shows it.
  EXPECT_EQ(cached->size(), QSize(120, 120));
}

TEST_F(GalleryTest, AGalleryClosedMidLoadStillFillsTheCache) {
  engine->shut_gate();
  const auto paths = numbered_paths(9);
  QPointer<GalleryWindow> gallery = open_gallery(paths);
  ASSERT_TRUE(gallery);
  ASSERT_TRUE(engine->wait_for_waiting(4));
  // Closing drops the wheel binding at once.
  EXPECT_TRUE(gallery->close());
  EXPECT_EQ(wheel_gallery(), nullptr);
  // Flushing deferred deletions destroys the window while four calls are still held at the gate.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(gallery) << "its widgets go at once";
  engine->open_gate();
  ASSERT_TRUE(settle());
  // Every path still gets its one call and its cache entry after the window is gone.
  EXPECT_EQ(engine->calls().size(), paths.size());
  for (const std::string& path : paths) EXPECT_TRUE(GALLERY_CACHE.contains(path)) << path;
}

TEST_F(GalleryTest, AFileWithoutThumbnailKeepsItsGreyTileAfterThreeAttempts) {
  const auto paths = numbered_paths(4);
  engine->set_answer([&](const std::string& path, QSize box) {
    return path == paths[2] ? QImage() : FakeEngine::filled(box);
  });
  GalleryWindow* gallery = open_gallery(paths);
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  EXPECT_EQ(shown_tiles(gallery), 3u);
  EXPECT_TRUE(gallery->tile_view()->tile_pixmap(2).isNull());
  // The failed tile keeps the full 120 x 120 box.
  EXPECT_EQ(gallery->tile_view()->grid().tile_image_size(2), QSize(120, 120));
  // Three attempts, each followed by a 500 ms pause, all for the one failing file.
  EXPECT_EQ(engine->calls_for(paths[2]), 3);
  const auto pauses = engine->pauses();
  ASSERT_EQ(pauses.size(), 3u);
  for (const auto& [path, pause] : pauses) {
    EXPECT_EQ(path, paths[2]);
    EXPECT_EQ(pause, 500ms);
  }
  EXPECT_FALSE(GALLERY_CACHE.contains(paths[2]));
}

TEST_F(GalleryTest, TheLargePreviewShowsThePicturesPromptUnderIt) {
  GallerySandbox sandbox;
  engine.reset();  // the real engine
  // The prompt is written into a PNG text chunk keyed "parameters". The description shows only its
  // first 200 characters.
  const std::string prompt = testing::prompt_text(240);
  const std::string worded = sandbox.write("a.png", testing::png_with_text({80, 60}, "parameters", prompt));
  const std::string plain = sandbox.picture("b.png", {60, 90});
  GalleryWindow* gallery = open_gallery({worded, plain});
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  PreviewDescriptionView* line = gallery->preview_description();
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->isVisible()) << "nothing is shown before a picture is";

  click(gallery, 0);
  ASSERT_TRUE(settle());
  ASSERT_EQ(gallery->path_label()->text(), QString::fromStdString(worded));
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->description(), QString::fromStdString(prompt.substr(0, 200)));
  const QRect picture_area = gallery->preview_label()->geometry();
  // The line's top lies at or below the preview label's bottom edge.
  EXPECT_GE(line->geometry().top(), picture_area.bottom()) << "under the picture";
  EXPECT_LE(line->width(), gallery->preview_label()->parentWidget()->width());

  click(gallery, 1);
  // Selecting a picture without a prompt hides the line at once, not only after its preview loads.
  EXPECT_FALSE(line->isVisible());
  ASSERT_TRUE(settle());
  EXPECT_FALSE(line->isVisible());
  // A 60 x 90 picture is shown at its own size, not enlarged.
  EXPECT_EQ(gallery->preview_label()->pixmap().size(), QSize(60, 90));
}

TEST_F(GalleryTest, ClickShowsThePathAndThePreviewDoubleClickOpensTheFile) {
  GallerySandbox sandbox;
  testing::FakeOpener opener;
  // The opener collects the open requests the gallery makes; wait_for_calls reads them back.
  ASSERT_TRUE(opener.valid());
  engine.reset();  // the real engine
  const std::string wide = sandbox.picture("wide.png", {800, 400});
  const std::string latin1 = sandbox.picture("caf\xE9.png", {60, 90}, "PNG", Qt::red);
  GalleryWindow* gallery = open_gallery({wide, latin1});
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  // Sorted by name, the latin1 picture comes first.
  ASSERT_EQ(item_paths(gallery), (std::vector<std::string>{latin1, wide}));
  EXPECT_EQ(gallery->tile_view()->tile_pixmap(0).size(), QSize(60, 90));
  // 800 x 400 fitted into the 120 box gives 120 x 60. The 60 x 90 picture already fits and keeps
  // its size.
  EXPECT_EQ(gallery->tile_view()->tile_pixmap(1).size(), QSize(120, 60));

  click(gallery, 1);
  EXPECT_EQ(gallery->path_label()->text(), QString::fromStdString(wide));
  // The tile stands in while the large preview is made.
  EXPECT_EQ(gallery->preview_label()->property("tandrel_overlay_text").toString(), PREVIEW_LOADING_TEXT);
  ASSERT_TRUE(settle());
  // 800 x 400 scaled to 500 wide keeps its 2:1 ratio, giving 500 x 250.
  EXPECT_EQ(gallery->preview_label()->pixmap().size(), QSize(500, 250));
  EXPECT_TRUE(opener.wait_for_calls(0).empty()) << "a single click opens nothing";

  click(gallery, 0);
  // The label shows the name's non-UTF-8 byte as a literal backslash escape, after the sandbox
  // path of "caf".
  EXPECT_EQ(gallery->path_label()->text(), QString::fromStdString(sandbox.file("caf")) + QStringLiteral("\\xE9.png"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(gallery->preview_label()->pixmap().size(), QSize(60, 90));

  double_click(gallery, 0);
  const auto calls = opener.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  // One open request, whose single argument is what path_argument builds from the file's path.
  EXPECT_EQ(calls[0], std::vector<QString>{path_argument(latin1)});

  // Between tiles nothing is hit.
  opener.forget_calls();
  const QRect first = gallery->tile_view()->tile_viewport_rect(0);
  // Three pixels right of the first tile falls in the gap. The path label is cleared first, so any
  // hit would show up as new text.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(first.right() + 3, first.top()), QPointF(),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  gallery->path_label()->setText(QString());
  QCoreApplication::sendEvent(gallery->tile_view()->viewport(), &press);
  EXPECT_TRUE(gallery->path_label()->text().isEmpty());
  ASSERT_TRUE(settle());
}

// A tile pressed and moved past the drag distance is dragged out as its file (a byte-exact file
// URI, so a name that is not UTF-8 arrives unchanged); a press between tiles or a plain click
// drags nothing.
TEST_F(GalleryTest, ATileDraggedOutOffersItsFile) {
  GallerySandbox sandbox;
  engine.reset();  // the real engine
  const std::string latin1 = sandbox.picture("caf\xE9.png", {60, 90}, "PNG", Qt::red);
  const std::string wide = sandbox.picture("wide.png", {800, 400});
  GalleryWindow* gallery = open_gallery({wide, latin1});
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(settle());
  ASSERT_EQ(item_paths(gallery), (std::vector<std::string>{latin1, wide}));
  std::vector<QMimeData*> drags;
  std::vector<std::unique_ptr<QMimeData>> kept;
  // The runner takes the place of a real drag. It checks that copy and move are offered and keeps
  // the mime data alive for inspection.
  gallery->tile_view()->set_drag_runner([&](std::unique_ptr<QMimeData> data, Qt::DropActions actions) {
    EXPECT_TRUE(actions.testFlag(Qt::CopyAction) && actions.testFlag(Qt::MoveAction));
    drags.push_back(data.get());
    kept.push_back(std::move(data));
  });
  QWidget* viewport = gallery->tile_view()->viewport();
  const auto mouse = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
  };
  // Three times the start distance is past the drag threshold on every move below.
  const QPoint far(QApplication::startDragDistance() * 3, 0);

  const QPoint first = gallery->tile_view()->tile_viewport_rect(0).center();
  mouse(QEvent::MouseButtonPress, first, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, first, Qt::NoButton);
  mouse(QEvent::MouseMove, first + far, Qt::NoButton);
  EXPECT_TRUE(drags.empty()) << "a click and a move without a button drag nothing";

  const QRect second = gallery->tile_view()->tile_viewport_rect(1);
  const QPoint between(second.right() + 3, second.top());
  mouse(QEvent::MouseButtonPress, between, Qt::LeftButton);
  mouse(QEvent::MouseMove, between + far, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, between + far, Qt::NoButton);
  EXPECT_TRUE(drags.empty()) << "a press between tiles drags nothing";

  mouse(QEvent::MouseButtonPress, first, Qt::LeftButton);
  mouse(QEvent::MouseMove, first + far, Qt::LeftButton);
  // The second move belongs to the same press, so it starts no second drag.
  mouse(QEvent::MouseMove, first + far + far, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, first + far + far, Qt::NoButton);
  ASSERT_EQ(drags.size(), 1u) << "one drag for one press";
  // The single uri-list entry ends in CRLF.
  EXPECT_EQ(drags[0]->data(QStringLiteral("text/uri-list")), file_uri_from_path(latin1) + "\r\n");
  EXPECT_EQ(gallery->path_label()->text(), QString::fromStdString(sandbox.file("caf")) + QStringLiteral("\\xE9.png"))
      << "the press still acted as a click";
  ASSERT_TRUE(settle());
}

TEST_F(GalleryTest, TheWheelScrollsTheGalleryOpenedLastFromAnyWindow) {
  // No thumbnails are made, so only the grid's height matters: 400 grey tiles give plenty of
  // range.
  engine->set_answer([](const std::string&, QSize) { return QImage(); });
  GalleryWindow* older = open_gallery(numbered_paths(400, "/older"));
  GalleryWindow* newer = open_gallery(numbered_paths(400, "/newer"));
  ASSERT_TRUE(older && newer);
  ASSERT_TRUE(settle());
  QWidget elsewhere;
  elsewhere.resize(200, 100);
  elsewhere.show();
  GalleryTileView* old_view = older->tile_view();
  GalleryTileView* new_view = newer->tile_view();
  // More than 20 units of range, so no turn below reaches the end and every step is exact.
  ASSERT_GT(new_view->verticalScrollBar()->maximum(), 20 * new_view->scroll_unit());

  // Each turn scrolls its delta divided by 120, truncated toward zero, and a negative delta
  // scrolls down. -250 gives 2, while -100 and 119 give none. No remainder carries between turns:
  // with carrying, the +19 left by -100 and 119 would make the -250 turn only one unit.
  const struct {
    QWidget* over;
    int delta;
    int units;
  } turns[] = {
      {&elsewhere, -120, 1},   {&elsewhere, -360, 3},  {&elsewhere, -100, 0}, {&elsewhere, 119, 0},
      {&elsewhere, 240, -2},   {&elsewhere, -250, 2},  {old_view->viewport(), -120, 1},
      {new_view->viewport(), -240, 2}, {older->size_entry(), -120, 1},
  };
  int expected = 0;
  for (const auto& turn : turns) {
    turn_wheel(turn.over, turn.delta);
    // Every turn, over whichever window, moves the newer gallery alone.
    expected += turn.units * new_view->scroll_unit();
    EXPECT_EQ(new_view->scroll_position(), expected) << turn.delta;
    EXPECT_EQ(old_view->scroll_position(), 0) << "only the gallery opened last";
  }

  ASSERT_TRUE(newer->close());
  // Closing the gallery that holds the binding does not pass it on to the older gallery.
  EXPECT_EQ(wheel_gallery(), nullptr);
  turn_wheel(&elsewhere, -240);
  turn_wheel(old_view->viewport(), -240);
  EXPECT_EQ(old_view->scroll_position(), 0) << "the binding went with the gallery that held it";
}

TEST_F(GalleryTest, TwoGalleriesLoadAndCloseIndependently) {
  const auto first_paths = numbered_paths(20, "/first");
  const auto second_paths = numbered_paths(7, "/second");
  engine->shut_gate();
  GalleryWindow* first = open_gallery(first_paths);
  GalleryWindow* second = open_gallery(second_paths);
  ASSERT_TRUE(first && second);
  engine->open_gate();
  ASSERT_TRUE(settle());
  EXPECT_EQ(shown_tiles(first), 20u);
  // Both loaders run from the same gate, and each gallery fills all of its own tiles.
  EXPECT_EQ(shown_tiles(second), 7u);
  ASSERT_TRUE(first->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // With the first gallery gone, the second still refreshes, blanks its tiles and loads them
  // again.
  second->sort_button(GallerySortKey::Size)->click();
  EXPECT_EQ(shown_tiles(second), 0u);
  ASSERT_TRUE(settle());
  EXPECT_EQ(shown_tiles(second), 7u);
}

TEST_F(GalleryTest, ThumbnailsBeyondTheBudgetAreLetGoFarFromViewAndComeBackInView) {
  engine->shut_gate();
  GalleryWindow* gallery = open_gallery(numbered_paths(600));
  ASSERT_NE(gallery, nullptr);
  GalleryTileView* view = gallery->tile_view();
  // Room for about 60 tiles of 120 x 120 at four bytes a pixel.
  view->set_pixel_budget(60 * 120 * 120 * 4);
  engine->open_gate();
  ASSERT_TRUE(settle());
  EXPECT_LE(view->pixel_bytes(), view->pixel_budget());
  EXPECT_FALSE(view->tile_released(0)) << "tiles in view stay";
  EXPECT_FALSE(view->tile_pixmap(0).isNull());
  // Tile 300 lies far below the first screen.
  EXPECT_TRUE(view->tile_released(300)) << "far tiles let go";
  const std::size_t calls_before = engine->calls().size();

  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  // The repaint makes the view handle the band that is now visible.
  view->viewport()->repaint();
  ASSERT_TRUE(settle_until([&] {
    const int top = view->scroll_position();
    const auto [first, last] = view->grid().tiles_in_band(top, top + view->viewport()->height());
    for (std::size_t i = first; i < last; ++i)
      if (view->tile_pixmap(i).isNull()) return false;
    // An empty band must not count as loaded.
    return first < last;
  }));
  ASSERT_TRUE(settle());
  EXPECT_LE(view->pixel_bytes(), view->pixel_budget());
  // The last tiles came from the cache, which still held them; nothing was made twice for them.
  EXPECT_EQ(engine->calls().size(), calls_before);

  // Tiles the cache no longer holds are made again.
  GALLERY_CACHE.clear();
  // Tile 0 was let go while the view sat at the bottom, so with the cache cleared it needs the
  // engine again.
  view->verticalScrollBar()->setValue(0);
  view->viewport()->repaint();
  ASSERT_TRUE(settle_until([&] { return !view->tile_pixmap(0).isNull(); }));
  ASSERT_TRUE(settle());
  EXPECT_GT(engine->calls().size(), calls_before);
}

}  // namespace
}  // namespace tandrel
