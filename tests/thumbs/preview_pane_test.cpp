// The preview pane: placeholder, apply / failure / clear tasks, stale requests, the caches.

#include "core/task_queue.h"
#include "core/japanese_line_breaks.h"
#include "support/picture_words.h"
#include "thumbs/preview_cache.h"
#include "thumbs/preview_description.h"
#include "thumbs/preview_pane.h"
#include "thumbs/preview_texts.h"
#include "thumbs/thumb_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace tandrel {
namespace {

using test::solid_image;
using test::write_bytes;
using test::write_image;

// The tests expect every failure text to be this heading followed by one of the reason constants.
const QString FAILED = QStringLiteral("【プレビュー非表示】\n\n");

// Each test starts and ends with no load in flight and both caches empty, so a late task or cached
// entry from one test cannot reach the next.
class PreviewPane : public ::testing::Test {
 protected:
  void SetUp() override {
    // Finishing before clearing stops a worker from an earlier test storing into a cache that was
    // just emptied.
    finish_loads();
    PREVIEW_CACHE.clear();
    GALLERY_CACHE.clear();
  }
  void TearDown() override { finish_loads(); }

  // Waits for every load worker, then runs the tasks they posted.
  static void finish_loads() {
    while (preview_loads_in_flight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Worker results reach a label only when the posted tasks run here. A label therefore changes
    // only when a test calls finish_loads.
    process_ui_tasks();
  }
  // Writing the same name again overwrites the file; ChangedFileStillShowsTheCachedPreview relies
  // on this.
  std::string picture(const std::string& name, QSize size, QColor colour = Qt::blue) {
    const std::string path = sandbox.file(name);
    write_image(path, solid_image(size.width(), size.height(), QImage::Format_RGB32, colour), "png");
    return path;
  }
  // The loading text over a gallery tile lives in this property, not in the label's text.
  static QString overlay(const QLabel& label) { return label.property("tandrel_overlay_text").toString(); }
  static bool shows_size(const QLabel& label, QSize size) {
    return label.text().isEmpty() && label.pixmap().size() == size;
  }

  test::ThumbSandbox sandbox;
  // The label starts with non-empty text, so shows_size passes only once a finished preview has
  // cleared it.
  QLabel label{QStringLiteral("PREVIEW")};
};

TEST_F(PreviewPane, FirstRequestLoadsSecondIsServedFromTheCache) {
  const std::string path = picture("a.png", {800, 400});
  update_preview_label(&label, path);
  // Until its worker finishes, the label shows the loading text on a #121212 background.
  EXPECT_EQ(label.text(), PREVIEW_LOADING_TEXT);
  EXPECT_TRUE(label.styleSheet().contains(QStringLiteral("#121212")));
  finish_loads();
  // The fitted 500 x 250 keeps the 2:1 ratio of the 800 x 400 picture.
  EXPECT_TRUE(shows_size(label, {500, 250}));
  ASSERT_TRUE(PREVIEW_CACHE.contains(path));

  QLabel other;
  // The cache is keyed by path, so a different label asking for the same file gets the pixmap at
  // once, with no worker started.
  update_preview_label(&other, path);
  EXPECT_EQ(preview_loads_in_flight(), 0);
  EXPECT_TRUE(shows_size(other, {500, 250})) << other.text().toStdString();
}

TEST_F(PreviewPane, ChangedFileStillShowsTheCachedPreview) {
  const std::string path = picture("c.png", {100, 100}, Qt::blue);
  update_preview_label(&label, path);
  finish_loads();
  picture("c.png", {60, 60}, Qt::red);
  update_preview_label(&label, path);
  // The cached entry is not checked against the rewritten file, so the old 100 x 100 preview is
  // shown.
  EXPECT_EQ(label.pixmap().size(), QSize(100, 100));
}

TEST_F(PreviewPane, OnlyTheNewestRequestIsShownAndCached) {
  const std::string a = picture("a.png", {40, 40});
  const std::string b = picture("b.png", {30, 20});
  update_preview_label(&label, a);
  update_preview_label(&label, b);
  finish_loads();
  EXPECT_TRUE(shows_size(label, {30, 20}));
  // The result for a, made stale by the request for b, is neither shown nor cached.
  EXPECT_FALSE(PREVIEW_CACHE.contains(a));
  EXPECT_TRUE(PREVIEW_CACHE.contains(b));

  update_preview_label(&label, a);  // made again, not served from a cache
  EXPECT_EQ(label.text(), PREVIEW_LOADING_TEXT);
  finish_loads();
  EXPECT_TRUE(shows_size(label, {40, 40}));
}

TEST_F(PreviewPane, RequestInAnotherWindowLeavesTheFirstLoading) {
  QLabel second;
  update_preview_label(&label, picture("a.png", {40, 40}));
  update_preview_label(&second, picture("b.png", {30, 20}));
  finish_loads();
  // Staleness is not tracked per label. The newer request on the second label makes the first one
  // stale, so the first label keeps its loading text.
  EXPECT_EQ(label.text(), PREVIEW_LOADING_TEXT);
  EXPECT_TRUE(shows_size(second, {30, 20}));
}

TEST_F(PreviewPane, FailureWordingFollowsSizeAndExtension) {
  struct Case {
    const char* name;
    std::uintmax_t bytes;  // 0: the file is gone
    const QString& reason;
  };
  // The limit is 5 x 1,048,576 = 5,242,880 bytes. The size reason needs a file strictly larger
  // than that, with an extension other than png or jpeg in any case; "noext" counts too. A file of
  // exactly 5 MiB, a small file or a missing one gets the unsupported reason.
  const std::uintmax_t five_mb = 5u * 1048576u;
  const Case cases[] = {
      {"big.psd", five_mb + 1, PREVIEW_SIZE_REASON},
      {"big.PSD", five_mb + 1, PREVIEW_SIZE_REASON},
      {"noext", five_mb + 1, PREVIEW_SIZE_REASON},
      {"big.png", five_mb + 1, PREVIEW_UNSUPPORTED_REASON},
      {"big.JPEG", five_mb + 1, PREVIEW_UNSUPPORTED_REASON},
      {"exact.psd", five_mb, PREVIEW_UNSUPPORTED_REASON},
      {"small.psd", 10, PREVIEW_UNSUPPORTED_REASON},
      {"gone.psd", 0, PREVIEW_UNSUPPORTED_REASON},
  };
  for (const auto& c : cases) {
    const std::string path = sandbox.file(c.name);
    // A size of 0 leaves the file absent. Otherwise a one-byte file is extended to the wanted size
    // with resize_file.
    if (c.bytes) {
      write_bytes(path, "x");
      std::filesystem::resize_file(path, c.bytes);
    }
    update_preview_label(&label, path);
    finish_loads();
    EXPECT_EQ(label.text(), FAILED + c.reason) << c.name;
    EXPECT_TRUE(label.pixmap().isNull()) << c.name;
    // A failure shows no pixmap, only text, in #BEBEBE.
    EXPECT_TRUE(label.styleSheet().contains(QStringLiteral("#BEBEBE"))) << c.name;
  }
}

TEST_F(PreviewPane, GalleryTileIsThePlaceholderAndStaysWhenThePreviewFails) {
  QPixmap tile(64, 48);
  tile.fill(Qt::magenta);
  const std::string broken = sandbox.file("broken.psd");
  write_bytes(broken, "no picture");
  store_gallery_tile(broken, tile);

  // A stored gallery tile is shown at once, with the loading text as an overlay rather than as
  // label text.
  update_preview_label(&label, broken);
  EXPECT_EQ(overlay(label), PREVIEW_LOADING_TEXT);
  EXPECT_FALSE(label.pixmap().isNull());
  finish_loads();
  EXPECT_TRUE(overlay(label).isEmpty());
  EXPECT_TRUE(label.text().isEmpty());
  // When the preview fails, the tile stays and the overlay and text are cleared, so no failure
  // wording appears.
  EXPECT_EQ(label.pixmap().toImage(), tile.toImage());

  const std::string fine = picture("fine.png", {20, 20});
  store_gallery_tile(fine, tile);
  update_preview_label(&label, fine);
  finish_loads();
  // A successful preview replaces the tile with the real 20 x 20 pixmap.
  EXPECT_TRUE(shows_size(label, {20, 20}));
  EXPECT_TRUE(overlay(label).isEmpty());
}

// No thread left to start the load with: the request ends as a failed preview (the failure text,
// or the gallery tile alone), and nothing escapes into the caller's click handler.
TEST_F(PreviewPane, LoadThatCannotStartIsAFailedPreview) {
  QPixmap tile(64, 48);
  tile.fill(Qt::magenta);
  const std::string plain = picture("plain.png", {40, 30});
  const std::string shown = picture("shown.png", {40, 30});
  store_gallery_tile(shown, tile);

  fail_preview_thread_starts_for_testing(true);
  // With thread starts failing, update_preview_label settles the request before it returns: the
  // plain file gets the failure text, the one with a tile keeps only the tile.
  EXPECT_NO_THROW(update_preview_label(&label, plain));
  EXPECT_EQ(label.text(), FAILED + PREVIEW_UNSUPPORTED_REASON);
  EXPECT_NO_THROW(update_preview_label(&label, shown));
  fail_preview_thread_starts_for_testing(false);
  EXPECT_TRUE(label.text().isEmpty());
  EXPECT_TRUE(overlay(label).isEmpty());
  EXPECT_EQ(label.pixmap().toImage(), tile.toImage());
  // Nothing is left in flight and nothing is cached, so the later request for plain makes its
  // preview afresh.
  EXPECT_EQ(preview_loads_in_flight(), 0);
  EXPECT_FALSE(PREVIEW_CACHE.contains(plain));

  update_preview_label(&label, plain);  // threads again: the preview is made
  finish_loads();
  EXPECT_TRUE(shows_size(label, {40, 30}));
}

TEST_F(PreviewPane, ClosedWindowGetsNothingButTheCacheDoes) {
  const std::string path = picture("a.png", {40, 40});
  auto* doomed = new QLabel;
  QPointer<QLabel> watch(doomed);
  update_preview_label(doomed, path);
  // Deleting the label before its task runs must not crash. The task skips the gone label, but the
  // finished preview still goes into the cache.
  delete doomed;
  finish_loads();
  EXPECT_TRUE(watch.isNull());
  EXPECT_TRUE(PREVIEW_CACHE.contains(path));

  auto* failing = new QLabel;
  const std::string broken = sandbox.file("broken.psd");
  write_bytes(broken, "no picture");
  update_preview_label(failing, broken);
  delete failing;
  finish_loads();  // the failure task must not touch the deleted label
}

TEST_F(PreviewPane, RequestRemovesTheClickActionAndResetsTheCursor) {
  int clicks = 0;
  // Any click action and pointing cursor left from the previous picture must not apply to the new
  // request.
  set_preview_click_action(&label, [&] { ++clicks; });
  label.setCursor(Qt::PointingHandCursor);
  ASSERT_TRUE(has_preview_click_action(&label));
  update_preview_label(&label, picture("a.png", {10, 10}));
  EXPECT_FALSE(has_preview_click_action(&label));
  EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
  finish_loads();
}

TEST(ImageCacheBound, EvictsLeastRecentlyUsedByBytes) {
  QPixmap tile(10, 10);  // 400 bytes at 32 bits
  tile.fill(Qt::black);
  // A 10 x 10 pixmap at 32 bits costs 400 bytes, so the bound here holds exactly three.
  const std::size_t cost = ImageCache::cost(tile);
  ImageCache cache(3 * cost);
  cache.store("a", tile);
  cache.store("b", tile);
  cache.store("c", tile);
  ASSERT_NE(cache.find("a"), nullptr);  // a becomes the most recent
  // find made a the most recent, so storing d evicts b, the least recently used.
  cache.store("d", tile);
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("c"));
  EXPECT_TRUE(cache.contains("d"));
  EXPECT_EQ(cache.bytes(), 3 * cost);

  cache.store("c", tile);  // replacing does not double-count
  EXPECT_EQ(cache.bytes(), 3 * cost);

  QPixmap huge(40, 40);
  // At 32 bits, 40 x 40 costs 6,400 bytes, more than the 1,200-byte bound. It is not stored and
  // evicts nothing, so the three entries remain.
  cache.store("huge", huge);
  EXPECT_FALSE(cache.contains("huge"));
  EXPECT_EQ(cache.size(), 3u);
}

// The line under the picture: what a picture says about itself, read on the load worker.
class PreviewDescription : public PreviewPane {
 protected:
  std::string worded(const std::string& name, const std::string& key, const std::string& text) {
    const std::string path = sandbox.file(name);
    // Writes a 40 x 30 PNG that carries text under key.
    write_bytes(path, testing::png_with_text({40, 30}, key, text));
    return path;
  }
  // What the line shows, without the joiners of the line rules.
  QString shown() const { return without_japanese_line_rules(line.toPlainText()); }

  // The line under the picture, built with #1E1E1E as its background.
  PreviewDescriptionView line{QStringLiteral("#1E1E1E")};
};

TEST_F(PreviewDescription, ParametersShowTheirFirst200Characters) {
  const std::string prompt = testing::prompt_text(260);
  const std::string path = worded("prompted.png", "parameters", prompt);
  update_preview_label(&label, path, DEFAULT_PREVIEW_SIZE, &line);
  // The words are read on the load worker, so the line stays hidden until finish_loads runs the
  // posted task.
  EXPECT_TRUE(line.isHidden()) << "read on the worker, not before";
  finish_loads();
  ASSERT_FALSE(line.isHidden());
  // Only the first 200 characters of the 260-character prompt are kept.
  EXPECT_EQ(line.description(), QString::fromStdString(prompt.substr(0, 200)));
  EXPECT_EQ(shown(), QString::fromStdString(prompt.substr(0, 200)));
  EXPECT_TRUE(shows_size(label, {40, 30}));
  EXPECT_EQ(line.accessibleName(), PREVIEW_DESCRIPTION_NAME);
  // The line is read-only, yet its text can be selected by mouse and keyboard, shown in #BEBEBE.
  EXPECT_TRUE(line.styleSheet().contains(QStringLiteral("#BEBEBE")));
  EXPECT_TRUE(line.isReadOnly());
  EXPECT_TRUE(line.textInteractionFlags() & Qt::TextSelectableByKeyboard);
  EXPECT_TRUE(line.textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(PreviewDescription, EachKindOfPictureAndFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<QString> expected;
  };
  const std::string plain = sandbox.file("plain.png");
  write_image(plain, solid_image(20, 20, QImage::Format_RGB32), "png");
  // Keys "prompt", "Comment" and "parameters" give a description, while "Software" does not. Text
  // that is only whitespace counts as none. The bytes "\xE9t\xE9" are expected to come back as
  // "été", one character per byte. A plain PNG, a text file and a PNG cut at 40 bytes all leave
  // the line hidden.
  const Case cases[] = {
      {"prompt.png", testing::png_with_text({20, 20}, "prompt", "a cat"), QStringLiteral("a cat")},
      {"comment.png", testing::png_with_text({20, 20}, "Comment", "\xE9t\xE9"), QStringLiteral("été")},
      {"software.png", testing::png_with_text({20, 20}, "Software", "painter 2"), std::nullopt},
      {"blank.png", testing::png_with_text({20, 20}, "parameters", " \n "), std::nullopt},
      {"plain.png", std::string(), std::nullopt},
      {"notes.txt", "parameters: a cat", std::nullopt},
      {"cut.png", testing::png_with_text({20, 20}, "prompt", "a cat").substr(0, 40), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string path = sandbox.file(c.name);
    // plain.png has no bytes in its case and keeps the image written above.
    if (!c.bytes.empty()) write_bytes(path, c.bytes);
    update_preview_label(&label, path, DEFAULT_PREVIEW_SIZE, &line);
    finish_loads();
    EXPECT_EQ(line.isHidden(), !c.expected) << c.name;
    EXPECT_EQ(line.description(), c.expected.value_or(QString())) << c.name;
  }
}

TEST_F(PreviewDescription, MovingOnHidesTheLineAtOnceAndForGood) {
  const std::string worded_path = worded("a.png", "parameters", "sunset over the sea");
  const std::string plain = picture("b.png", {20, 20});
  update_preview_label(&label, worded_path, DEFAULT_PREVIEW_SIZE, &line);
  finish_loads();
  ASSERT_FALSE(line.isHidden());

  update_preview_label(&label, plain, DEFAULT_PREVIEW_SIZE, &line);
  // A new request hides the line and clears its description at once, not when its load finishes.
  EXPECT_TRUE(line.isHidden());
  EXPECT_TRUE(line.description().isEmpty());
  finish_loads();
  EXPECT_TRUE(line.isHidden());
}

TEST_F(PreviewDescription, AnEarlierPicturesWordsNeverShowForTheNext) {
  const std::string first = worded("a.png", "parameters", "sunset over the sea");
  const std::string second = picture("b.png", {20, 20});
  update_preview_label(&label, first, DEFAULT_PREVIEW_SIZE, &line);
  // The first picture's words arrive for a stale request and are dropped, so the line stays hidden
  // for the plain second picture.
  update_preview_label(&label, second, DEFAULT_PREVIEW_SIZE, &line);
  finish_loads();
  EXPECT_TRUE(line.isHidden());

  const std::string third = worded("c.png", "prompt", "a red fox");
  update_preview_label(&label, first, DEFAULT_PREVIEW_SIZE, &line);
  update_preview_label(&label, third, DEFAULT_PREVIEW_SIZE, &line);
  finish_loads();
  EXPECT_EQ(line.description(), QStringLiteral("a red fox"));
}

TEST_F(PreviewDescription, CachedPreviewShowsItsWordsWithoutReadingAgain) {
  const std::string path = worded("a.png", "parameters", "sunset over the sea");
  update_preview_label(&label, path, DEFAULT_PREVIEW_SIZE, &line);
  finish_loads();
  update_preview_label(&label, picture("b.png", {20, 20}), DEFAULT_PREVIEW_SIZE, &line);
  finish_loads();

  update_preview_label(&label, path, DEFAULT_PREVIEW_SIZE, &line);
  // The cache keeps the words with the preview, so a revisit shows them at once with no worker.
  EXPECT_EQ(preview_loads_in_flight(), 0);
  EXPECT_EQ(line.description(), QStringLiteral("sunset over the sea"));
}

TEST_F(PreviewDescription, CachedPreviewWithoutWordsYetReadsThemOnAWorker) {
  const std::string path = worded("a.png", "prompt", "a red fox");
  update_preview_label(&label, path);  // a pane without the line
  finish_loads();
  ASSERT_TRUE(PREVIEW_CACHE.contains(path));

  // The cached preview was made by a pane without a line and holds no words. A worker is started
  // to read them, and the line stays hidden until it finishes.
  update_preview_label(&label, path, DEFAULT_PREVIEW_SIZE, &line);
  EXPECT_TRUE(line.isHidden());
  finish_loads();
  EXPECT_EQ(line.description(), QStringLiteral("a red fox"));
  EXPECT_TRUE(shows_size(label, {40, 30}));
}

TEST_F(PreviewDescription, CopyGivesTheTextAsThePictureCarriesIt) {
  // Closing brackets and small kana get joiners for the line rules; a copy has none of them.
  const std::string japanese = "\xE3\x80\x8C\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91\xE3\x80\x8D"
                               "\xE3\x81\xA8\xE3\x81\xA3\xE3\x81\xA6\xE3\x82\x82\xE3\x83\xBC";
  line.show_description(QString::fromUtf8(japanese));
  // The displayed text differs from the description because joiners were inserted for the line
  // rules.
  ASSERT_NE(line.toPlainText(), line.description()) << "the line rules are in place";
  QApplication::clipboard()->clear();

  // Nothing selected: Ctrl+C copies the whole text.
  QTest::keyClick(&line, Qt::Key_C, Qt::ControlModifier);
  // With nothing selected, Ctrl+C copies the whole description, not the displayed text with its
  // joiners.
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(japanese));

  QTest::keyClick(&line, Qt::Key_A, Qt::ControlModifier);
  QApplication::clipboard()->clear();
  QTest::keyClick(&line, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(japanese));

  // Part of it, chosen with the keyboard: the first four characters.
  QTest::keyClick(&line, Qt::Key_Home, Qt::ControlModifier);
  // Six Shift+Right presses select a start of the displayed text, joiners included. The test only
  // requires the copy to be a joiner-free start of the original, at least four characters long.
  for (int i = 0; i < 6; ++i) QTest::keyClick(&line, Qt::Key_Right, Qt::ShiftModifier);
  QApplication::clipboard()->clear();
  QTest::keyClick(&line, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_FALSE(copied.contains(WORD_JOINER));
  EXPECT_TRUE(QString::fromUtf8(japanese).startsWith(copied)) << copied.toStdString();
  EXPECT_GE(copied.size(), 4);
}

TEST_F(PreviewDescription, TextWithItsOwnJoinersIsShownAndCopiedUnchanged) {
  const QString text = QStringLiteral("a") + WORD_JOINER + QStringLiteral("b\u00A0c");
  line.show_description(text);
  // Text that already has its own joiner and no-break space gets nothing added.
  EXPECT_EQ(line.document()->toRawText(), text) << "no joiners added";
  QTest::keyClick(&line, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&line, Qt::Key_C, Qt::ControlModifier);
  // Copying returns the text unchanged, its own joiner included, so copying does not just strip
  // every joiner.
  EXPECT_EQ(QApplication::clipboard()->text(), text);
}

TEST_F(PreviewDescription, LongTextWrapsInsideANarrowPane) {
  QWidget pane;
  auto* column = new QVBoxLayout(&pane);
  auto* narrow = new PreviewDescriptionView(QStringLiteral("#1E1E1E"));
  column->addWidget(narrow);
  pane.resize(160, 400);
  // One word longer than the pane, then Japanese text without spaces.
  narrow->show_description(QString(120, u'x') + QString(80, QChar(0x732B)));
  pane.show();
  QCoreApplication::processEvents();
  EXPECT_LE(narrow->width(), 160);
  EXPECT_LE(pane.minimumSizeHint().width(), 160);
  EXPECT_GT(narrow->height(), QFontMetrics(narrow->font()).lineSpacing());
  // The line wraps to more than one line within the 160-pixel width, yet stays below 200 pixels
  // high and scrolls rather than growing to fit.
  EXPECT_LT(narrow->height(), 200) << "a long text scrolls inside the line";
}

}  // namespace
}  // namespace tandrel
