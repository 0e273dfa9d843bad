// The desktop's shared thumbnail cache: which folder serves a box, what makes an entry valid,
// what is written (keys, modes, no half files), failure records, and the files it keeps out of.

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gallery/gallery_loader.h"
#include "gallery_fixture.h"
#include "thumbs/png_text.h"
#include "thumbs/shared_thumbnail_cache.h"
#include "thumbs/thumbnailer_entry.h"

namespace tandrel {
namespace {

using testing::GallerySandbox;

// Reads the whole file as raw bytes, so PNG data keeps its NUL bytes. A file that cannot be opened
// reads as an empty string, which is why later checks test for emptiness before parsing.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds an entry's file name the way the cache is expected to: the 32 lowercase hex digits of the
// URI's MD5, then ".png". A test that builds a different name would look for an entry that is
// never there.
std::string md5_name(const std::string& uri) {
  return QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex().toStdString() +
         ".png";
}

// Returns only the permission bits; file type, setuid and sticky bits are masked away, so 0600
// compares directly. A failed stat records a test failure and returns 0 from the zeroed struct.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// A maker that counts its calls and answers with a solid image filling the box it is asked for.
struct CountingMaker {
  // Tests read this as a plain int before and after a call; the difference tells whether the cache
  // served an entry or asked for a new image.
  std::atomic<int> calls{0};
  // Lets a test see the box the cache really asked for, which is the folder's edge and not the
  // caller's box.
  QSize last_box;
  // When set, the maker answers a null image, which the cache treats as "no thumbnail for this
  // file".
  bool fail = false;
  QSize image_size;  // when set, the answer's size instead of the box
  // The path is ignored: every call gets the same kind of image, so only the counters and sizes
  // carry meaning.
  QImage operator()(const std::string&, QSize box) {
    ++calls;
    last_box = box;
    if (fail) return {};
    QImage image(image_size.isValid() ? image_size : box, QImage::Format_RGB888);
    image.fill(Qt::darkGreen);
    return image;
  }
  // Wraps the maker by pointer because std::atomic makes it non-copyable, so std::function could
  // not hold it directly. Calls therefore count in this object, which must outlive every use of
  // the returned function.
  std::function<QImage(const std::string&, QSize)> function() {
    return [this](const std::string& path, QSize box) { return (*this)(path, box); };
  }
};

QByteArray text_chunk(const std::string& key, const std::string& value) {
  const QByteArray data = QByteArray("tEXt") + QByteArray::fromStdString(key) + '\0' + QByteArray::fromStdString(value);
  QByteArray chunk;
  // The length counts only key, NUL and value, so the 4 bytes of "tEXt" are subtracted from data.
  const quint32 length = quint32(data.size() - 4);
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char(length >> shift));
  chunk.append(data);
  // This is the bitwise CRC-32 PNG uses: start from all ones and use the reflected polynomial. "0u
  // - (crc & 1u)" is all ones when the low bit is set and zero otherwise, so the polynomial is
  // applied only on a set bit.
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char(crc >> shift));
  return chunk;
}

// Every missing folder down to `folder`, private as the desktop's clients make them.
void make_private_folders(const std::filesystem::path& folder) {
  // Stops at the first folder that already exists and creates the rest from the top down. An
  // ASSERT here returns only from this helper, not from the calling test.
  if (std::filesystem::exists(folder)) return;
  make_private_folders(folder.parent_path());
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// An entry as another program writes it: any PNG with its text fields ahead of the pixels.
void write_foreign_entry(const std::string& path, QSize size, const Fields& fields) {
  // The folders are made 0700 so the cache's check on folder owners and modes accepts them as its
  // own.
  make_private_folders(std::filesystem::path(path).parent_path());
  // The pixels are magenta in a format other than the cache's. A test that finds magenta knows the
  // foreign entry was served and not remade.
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
  QByteArray text;
  for (const auto& [key, value] : fields) text += text_chunk(key, value);
  // Offset 33 is the 8-byte signature plus the whole IHDR chunk (4 length + 4 type + 13 data + 4
  // CRC = 25). The text chunks therefore sit right after IHDR, before any image data.
  png.insert(33, text);
  // Overwrites any file already at the path, so a loop can rewrite the same entry case after case.
  std::ofstream(path, std::ios::binary) << png.toStdString();
}

// Writes only URI and MTime, with no Thumb::Size, so the cache cannot compare sizes for these
// entries.
void write_foreign_entry(const std::string& path, QSize size, const std::string& uri, const std::string& mtime) {
  write_foreign_entry(path, size, {{"Thumb::URI", uri}, {"Thumb::MTime", mtime}});
}

// Gives whole seconds as a decimal string, the form the entries here record in Thumb::MTime.
std::string mtime_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return std::to_string(info.st_mtime);
}

// Gives the byte count as a decimal string, the form compared against Thumb::Size.
std::string size_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return std::to_string(info.st_size);
}

// Whether the entry at `path` is one this program wrote.
bool written_by_us(const std::string& path) {
  // Entries made by write_foreign_entry carry no Software field, so this tells the cache's own
  // writes from planted ones.
  const auto software = png_text(slurp(path), "Software");
  return software && software->starts_with("Tandrel");
}

// The folders' edges run 128, 256, 512 and 1024, and the larger side of the box picks one. For
// example, 100x200 needs 200 and gets "large". Anything above 1024, or an empty box, gets no
// folder.
TEST(SharedThumbnailCache, TheSmallestFolderThatCoversTheBox) {
  const struct {
    QSize box;
    const char* folder;
  } cases[] = {{{1, 1}, "normal"},         {{120, 120}, "normal"},     {{128, 128}, "normal"},
               {{129, 129}, "large"},      {{100, 200}, "large"},      {{256, 256}, "large"},
               {{500, 500}, "x-large"},    {{512, 512}, "x-large"},    {{1000, 1000}, "xx-large"},
               {{1024, 1024}, "xx-large"}, {{1025, 1025}, nullptr},    {{0, 0}, nullptr}};
  // The width is streamed with each failure to tell the cases apart.
  for (const auto& c : cases) {
    const SharedThumbnailFolder* folder = shared_thumbnail_folder_for(c.box);
    if (!c.folder) {
      EXPECT_EQ(folder, nullptr) << c.box.width();
    } else {
      ASSERT_NE(folder, nullptr) << c.box.width();
      EXPECT_STREQ(folder->name, c.folder) << c.box.width();
    }
  }
}

TEST(SharedThumbnailCache, WhatIsMadeIsWrittenWithItsKeysAndServesTheNextTime) {
  GallerySandbox sandbox;
  const std::string file = sandbox.picture("a photo with a rather long name, 写真.jpg", {800, 600}, "JPEG");
  CountingMaker maker;
  maker.image_size = {128, 96};
  // The box is 120, but the normal folder's edge is 128. The maker is asked for 128x128 and
  // answers 128x96; fitting that into 120 keeps 4:3 and gives 120x90.
  const QImage first = thumbnail_through_shared_cache(file, {120, 120}, maker.function());
  EXPECT_EQ(maker.calls, 1);
  EXPECT_EQ(maker.last_box, QSize(128, 128)) << "made at the folder's size";
  EXPECT_EQ(first.size(), QSize(120, 90)) << "then fitted into the box";

  // The cache root is addressed relative to the sandbox's files.
  const std::string root = sandbox.file("../cache/thumbnails");
  const std::string uri = file_uri(file);
  const std::string entry = root + "/normal/" + md5_name(uri);
  const std::string png = slurp(entry);
  ASSERT_FALSE(png.empty());
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(png_text(png, "Thumb::URI"), uri);
  EXPECT_EQ(png_text(png, "Thumb::MTime"), std::to_string(info.st_mtime));
  EXPECT_EQ(png_text(png, "Thumb::Size"), std::to_string(info.st_size));
  EXPECT_EQ(png_text(png, "Thumb::Mimetype"), std::string("image/jpeg"));
  EXPECT_EQ(png_text(png, "Thumb::Image::Width"), std::string("800"));
  EXPECT_EQ(png_text(png, "Thumb::Image::Height"), std::string("600"));
  // The stored entry keeps the maker's full 128x96; only the returned image is fitted to the box.
  EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(png)).size(), QSize(128, 96));
  // 8 bits a sample, red, green, blue and alpha, not interlaced: the cache's one format.
  ASSERT_GT(png.size(), 29u);
  // IHDR data starts at offset 16: width at 16–19, height at 20–23, then bit depth (24), colour
  // type (25, where 6 is RGBA), compression, filter, and interlace (28). The RGB888 image from the
  // maker must therefore have been converted before writing.
  EXPECT_EQ(int(png[24]), 8);
  EXPECT_EQ(int(png[25]), 6);
  EXPECT_EQ(int(png[28]), 0);
  // Entry 0600 and folders 0700 are the modes the folder test further down requires before the
  // cache will read a folder.
  EXPECT_EQ(mode_of(entry), 0600u);
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root + "/normal"), 0700u);
  for (const auto& item : std::filesystem::directory_iterator(root + "/normal"))
    EXPECT_EQ(item.path().filename().string(), md5_name(uri)) << "no temporary file is left";

  // A 100 box still falls in "normal", so the stored 128x96 entry serves and fits to 100x75.
  const QImage second = thumbnail_through_shared_cache(file, {100, 100}, maker.function());
  EXPECT_EQ(maker.calls, 1) << "the entry serves";
  EXPECT_EQ(second.size(), QSize(100, 75));

  // A changed file makes its entry stale.
  struct utimbuf times {info.st_atime, info.st_mtime + 10};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  thumbnail_through_shared_cache(file, {120, 120}, maker.function());
  EXPECT_EQ(maker.calls, 2);
}

TEST(SharedThumbnailCache, AFileManagersEntryIsUsedOnlyWhileItsUriAndTimeMatch) {
  GallerySandbox sandbox;
  // A 200 box selects "large" (edge 256), and a 256x192 foreign entry fits the file's 4:3 shape,
  // so only URI and time decide each case.
  const std::string file = sandbox.picture("seen.png", {2000, 1500});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  const std::string root = sandbox.file("../cache/thumbnails");
  const std::string uri = file_uri(file);
  const std::string entry = root + "/large/" + md5_name(uri);
  CountingMaker maker;

  const struct {
    std::string uri;
    std::string mtime;
    bool used;
  } cases[] = {
      {uri, std::to_string(info.st_mtime), true},
      {uri, std::to_string(info.st_mtime - 1), false},
      {uri + "x", std::to_string(info.st_mtime), false},
      {uri, "", false},
      // Seconds with a fraction, as tumbler writes them: the whole seconds count.
      {uri, std::to_string(info.st_mtime) + ".516542", true},
      {uri, std::to_string(info.st_mtime - 1) + ".999999", false},
      {uri, std::to_string(info.st_mtime) + ".", false},
      {uri, std::to_string(info.st_mtime) + "x", false},
      {uri, "0" + std::to_string(info.st_mtime), false},
  };
  for (const auto& c : cases) {
    // Each case writes a fresh entry and removes whatever stands at the name afterwards, whether
    // it is the planted entry or one the cache wrote.
    write_foreign_entry(entry, {256, 192}, c.uri, c.mtime);
    const int before = maker.calls;
    const QImage image = thumbnail_through_shared_cache(file, {200, 200}, maker.function());
    EXPECT_EQ(maker.calls == before, c.used) << c.uri << " " << c.mtime;
    if (c.used) {
      // 256x192 fitted into 200 keeps 4:3 and gives 200x150; a magenta centre proves the foreign
      // pixels were used.
      EXPECT_EQ(image.size(), QSize(200, 150)) << "fitted into the box";
      EXPECT_EQ(image.pixelColor(100, 75), QColor(Qt::magenta));
    }
    std::filesystem::remove(entry);
  }
}

TEST(SharedThumbnailCache, AFileWithoutThumbnailIsRecordedAndNotTriedAgainUntilItChanges) {
  GallerySandbox sandbox;
  // The content is not an image, and the maker is set to fail, so the first request must leave a
  // failure record.
  const std::string file = sandbox.write("broken.jpg", "not a picture");
  CountingMaker maker;
  maker.fail = true;
  EXPECT_TRUE(thumbnail_through_shared_cache(file, {120, 120}, maker.function()).isNull());
  EXPECT_EQ(maker.calls, 1);
  // The entry is described again after the request; it is usable because the file exists, can be
  // read, and lies outside the cache.
  const SharedThumbnailEntry entry(file, {120, 120});
  ASSERT_TRUE(entry.usable());
  EXPECT_NE(entry.failure_path().find("/thumbnails/fail/tandrel-"), std::string::npos) << entry.failure_path();
  EXPECT_TRUE(std::filesystem::exists(entry.failure_path()));
  EXPECT_EQ(mode_of(entry.failure_path()), 0600u);
  EXPECT_TRUE(entry.failed_before());
  EXPECT_TRUE(thumbnail_through_shared_cache(file, {120, 120}, maker.function()).isNull());
  EXPECT_EQ(maker.calls, 1) << "the record answers";

  // Both size and time change here, so the record goes stale whichever of the two it compares.
  std::ofstream(file, std::ios::binary | std::ios::app) << "more";
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  struct utimbuf times {info.st_atime, info.st_mtime + 5};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  maker.fail = false;
  EXPECT_FALSE(thumbnail_through_shared_cache(file, {120, 120}, maker.function()).isNull());
  EXPECT_EQ(maker.calls, 2) << "a changed file is tried again";
}

TEST(SharedThumbnailCache, TheCachesOwnFilesAreNeverWritten) {
  GallerySandbox sandbox;
  const std::string root = sandbox.file("../cache/thumbnails");
  std::filesystem::create_directories(root + "/normal");
  // A file already inside the cache root, standing in for a thumbnail being viewed itself.
  const std::string inside = root + "/normal/0123.png";
  {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(inside)));
  }
  CountingMaker maker;
  EXPECT_FALSE(SharedThumbnailEntry(inside, {120, 120}).usable());
  EXPECT_FALSE(thumbnail_through_shared_cache(inside, {120, 120}, maker.function()).isNull());
  // A file inside the cache is made directly at the caller's 120 box, not at the 128 folder edge.
  EXPECT_EQ(maker.last_box, QSize(120, 120)) << "the engine's own box, nothing for the cache";
  std::size_t entries = 0;
  // Counts regular files in every folder under the root, so an entry or a failure record written
  // anywhere would show up.
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) entries += item.is_regular_file();
  EXPECT_EQ(entries, 1u) << "only the file that was there";

  // Neither a missing file nor a folder is described.
  EXPECT_FALSE(SharedThumbnailEntry(sandbox.file("missing.jpg"), {120, 120}).usable());
  EXPECT_FALSE(SharedThumbnailEntry(sandbox.file(""), {120, 120}).usable());
}

TEST(SharedThumbnailCache, UnreadableFilesAreNeverWritten) {
  GallerySandbox sandbox;
  const std::string root = sandbox.file("../cache/thumbnails");
  CountingMaker maker;
  const std::string locked = sandbox.picture("locked.png", {50, 50});
  // Permissions are removed before the root check. Root ignores them, so the test would prove
  // nothing and is skipped.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  EXPECT_FALSE(SharedThumbnailEntry(locked, {120, 120}).usable());
  maker.fail = true;
  thumbnail_through_shared_cache(locked, {120, 120}, maker.function());
  // Even after the maker fails, no fail folder appears, so nothing under the root was created for
  // an unreadable file.
  EXPECT_FALSE(std::filesystem::exists(root + "/fail")) << "no failure record for a file we cannot read";
}

// The gallery's attempts with the shared cache: made once at the folder's size, then served;
// a hopeless file costs its three attempts once and none on the next refresh.
TEST(SharedThumbnailCache, TheGallerysAttemptsGoThroughTheCache) {
  GallerySandbox sandbox;
  const std::string good = sandbox.picture("good.png", {400, 300});
  const std::string bad = sandbox.write("bad.png", "nothing");
  std::atomic<int> calls{0}, pauses{0};
  GalleryEngine engine{[&](const std::string& path, QSize box) {
                         ++calls;
                         if (path == bad) return QImage();
                         // The answer is as wide as the box and three quarters as tall. A 128 or a
                         // 120 box both fit to 120x90.
                         QImage image(box.width(), box.width() * 3 / 4, QImage::Format_RGB888);
                         image.fill(Qt::yellow);
                         return image;
                       },
                       [&](std::chrono::milliseconds) { ++pauses; }, true};
  EXPECT_EQ(get_thumbnail_with_retry(good, {120, 120}, engine).size(), QSize(120, 90));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(get_thumbnail_with_retry(good, {120, 120}, engine).size(), QSize(120, 90));
  EXPECT_EQ(calls, 1);
  // Each of the THUMBNAIL_ATTEMPTS tries calls the engine once and pauses once.
  EXPECT_TRUE(get_thumbnail_with_retry(bad, {120, 120}, engine).isNull());
  EXPECT_EQ(calls, 1 + THUMBNAIL_ATTEMPTS);
  EXPECT_EQ(pauses, THUMBNAIL_ATTEMPTS);
  // The failure record from the previous request answers, so no call and no pause is added.
  EXPECT_TRUE(get_thumbnail_with_retry(bad, {120, 120}, engine).isNull());
  EXPECT_EQ(calls, 1 + THUMBNAIL_ATTEMPTS);
  EXPECT_EQ(pauses, THUMBNAIL_ATTEMPTS);
  // Without the cache (a test's engine) every request goes to the engine.
  engine.shared_cache = false;
  // With the shared cache off, the stored entry for "good" is bypassed and the engine runs again.
  get_thumbnail_with_retry(good, {120, 120}, engine);
  EXPECT_EQ(calls, 2 + THUMBNAIL_ATTEMPTS);
}

// A file replaced by another of the same time (cp -p, rsync -a) shows the other file's entry
// unless the entry's recorded size is compared too; an entry without a size is still used.
TEST(SharedThumbnailCache, AnEntryThatRecordsAnotherSizeIsMadeAgain) {
  GallerySandbox sandbox;
  const std::string file = sandbox.picture("same time.png", {400, 300});
  const std::string uri = file_uri(file);
  const std::string entry = sandbox.file("../cache/thumbnails") + "/normal/" + md5_name(uri);
  const std::string size = size_of(file);
  const struct {
    const char* name;
    std::optional<std::string> recorded_size;
    bool used;
  } cases[] = {
      {"the file's size", size, true},
      {"no size recorded", std::nullopt, true},
      {"one byte more", std::to_string(std::stoll(size) + 1), false},
      {"empty", std::string(), false},
  };
  CountingMaker maker;
  maker.image_size = {128, 96};
  for (const auto& c : cases) {
    // Each case rewrites the entry from scratch, replacing whatever the previous case left,
    // including an entry the cache wrote.
    Fields fields{{"Thumb::URI", uri}, {"Thumb::MTime", mtime_of(file)}};
    if (c.recorded_size) fields.emplace_back("Thumb::Size", *c.recorded_size);
    write_foreign_entry(entry, {128, 96}, fields);
    const int before = maker.calls;
    thumbnail_through_shared_cache(file, {120, 120}, maker.function());
    EXPECT_EQ(maker.calls == before, c.used) << c.name;
    // A rejected entry is replaced by the cache's own, which carries the Software field; a used
    // entry stays foreign.
    EXPECT_EQ(written_by_us(entry), !c.used) << c.name << ": a stale entry is replaced";
  }

  // A failure record of another size does not stop the file either.
  const SharedThumbnailEntry failed(file, {120, 120});
  // The record's time and URI match, but the recorded size of "1" does not match the picture file,
  // so the record does not count.
  write_foreign_entry(failed.failure_path(), {1, 1},
                      {{"Thumb::URI", uri}, {"Thumb::MTime", mtime_of(file)}, {"Thumb::Size", "1"}});
  EXPECT_FALSE(failed.failed_before());
}

// Whatever stands at an entry's name that is not a regular file is never opened as one: a named
// pipe would hang the worker for ever, a link may point anywhere. The entry is made again.
TEST(SharedThumbnailCache, APipeOrALinkAtAnEntrysNameIsMadeAgain) {
  GallerySandbox sandbox;
  const std::string file = sandbox.picture("tile.png", {400, 300});
  const std::string uri = file_uri(file);
  const std::string root = sandbox.file("../cache/thumbnails");
  const std::string entry = root + "/normal/" + md5_name(uri);
  const std::string elsewhere = sandbox.file("valid entry.png");
  // A valid foreign entry outside the cache, which the link case points at.
  write_foreign_entry(elsewhere, {128, 96}, uri, mtime_of(file));
  const SharedThumbnailEntry described(file, {120, 120});
  const std::string failure = described.failure_path();
  // The fail folder must exist before the pipe can be planted as a failure record.
  make_private_folders(std::filesystem::path(failure).parent_path());

  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a pipe as the entry", [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }},
      {"a link to a valid entry", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), entry.c_str()), 0); }},
      {"a pipe as the failure record", [&] { ASSERT_EQ(::mkfifo(failure.c_str(), 0600), 0); }},
  };
  CountingMaker maker;
  maker.image_size = {128, 96};
  for (const auto& c : cases) {
    // Needed for the first case; afterwards the folder already exists and this returns at once.
    make_private_folders(root + "/normal");
    c.plant();
    const int before = maker.calls;
    EXPECT_EQ(thumbnail_through_shared_cache(file, {120, 120}, maker.function()).size(), QSize(120, 90)) << c.name;
    EXPECT_EQ(maker.calls, before + 1) << c.name;
    // symlink_status checks the name itself, so a link left in place would fail even though its
    // target is a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry))) << c.name;
    EXPECT_TRUE(written_by_us(entry)) << c.name;
    // Removing a link removes only the link, so "elsewhere" survives for the check after the loop.
    std::filesystem::remove(entry);
    std::filesystem::remove(failure);
  }
  EXPECT_EQ(png_text(slurp(elsewhere), "Software"), std::nullopt) << "nothing written through the link";
}

// An entry whose header declares more than its folder's edge, or a shape no thumbnail of the
// file can have, is refused before its pixels are decoded, and made again.
TEST(SharedThumbnailCache, AnEntryBeyondItsFolderOrOfAnotherShapeIsMadeAgain) {
  GallerySandbox sandbox;
  const std::string square = sandbox.picture("square.png", {400, 400});
  const std::string wide = sandbox.picture("wide.png", {1000, 250});
  const std::string document = sandbox.write("notes.pdf", "%PDF-1.4 not really");
  const struct {
    const std::string& file;
    QSize entry;
    bool used;
  } cases[] = {
      {square, {128, 128}, true},    {square, {128, 127}, true},   {square, {96, 96}, true},
      {square, {129, 129}, false},   {square, {4096, 4096}, false}, {square, {4096, 1}, false},
      {square, {128, 1}, false},     {square, {128, 96}, false},   {wide, {128, 32}, true},
      {wide, {32, 128}, true},       {wide, {128, 33}, true},      {wide, {128, 64}, false},
      {wide, {128, 128}, false},     {document, {128, 40}, true},  {document, {91, 128}, true},
      {document, {129, 40}, false},  {document, {40, 1024}, false},
  };
  const std::string root = sandbox.file("../cache/thumbnails");
  for (const auto& c : cases) {
    const std::string entry = root + "/normal/" + md5_name(file_uri(c.file));
    write_foreign_entry(entry, c.entry, file_uri(c.file), mtime_of(c.file));
    CountingMaker maker;
    // The replacement has a shape the file can have: 128x32 for the 4:1 file, 128x128 otherwise.
    // It is therefore written, and the written_by_us check distinguishes used entries from remade
    // ones.
    maker.image_size = {128, c.file == wide ? 32 : 128};
    const QImage image = thumbnail_through_shared_cache(c.file, {128, 128}, maker.function());
    const std::string label = c.file + " " + std::to_string(c.entry.width()) + "x" + std::to_string(c.entry.height());
    EXPECT_EQ(maker.calls == 0, c.used) << label;
    EXPECT_EQ(written_by_us(entry), !c.used) << label;
    // Magenta at the corner proves the foreign pixels were served.
    if (c.used) EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta)) << label;
    std::filesystem::remove(entry);
  }
}

TEST(SharedThumbnailCache, AThumbnailOfAShapeTheFileCannotHaveIsNotWritten) {
  GallerySandbox sandbox;
  const std::string file = sandbox.picture("portrait.png", {300, 600});
  CountingMaker maker;
  // A 1:2 portrait cannot yield a square thumbnail.
  maker.image_size = {128, 128};
  // The image is still returned to the caller; only writing it to the cache is skipped.
  EXPECT_FALSE(thumbnail_through_shared_cache(file, {128, 128}, maker.function()).isNull());
  EXPECT_FALSE(std::filesystem::exists(SharedThumbnailEntry(file, {128, 128}).entry_path()))
      << "it would be refused and made again every time";
}

// Another local user who can write into the cache, or owns a folder of it, could plant entries
// there: such a folder is neither read nor written.
TEST(SharedThumbnailCache, AFolderOthersCanWriteOrOwnIsNeitherReadNorWritten) {
  GallerySandbox sandbox;
  const std::string file = sandbox.picture("private.png", {400, 300});
  const std::string root = sandbox.file("../cache/thumbnails");
  const std::string entry = root + "/normal/" + md5_name(file_uri(file));
  const struct {
    const char* name;
    std::string folder;
    mode_t mode;
    bool foreign_owner;
  } cases[] = {
      {"thumbnails 0777", root, 0777, false},
      {"thumbnails 0770", root, 0770, false},
      {"normal 0777", root + "/normal", 0777, false},
      {"normal 0720", root + "/normal", 0720, false},
      {"thumbnails owned by another user", root, 0700, true},
      {"normal owned by another user", root + "/normal", 0700, true},
  };
  for (const auto& c : cases) {
    // The owner cases need root to chown; unprivileged runs check only the mode cases.
    if (c.foreign_owner && ::geteuid() != 0) continue;  // only root can give a folder away
    // The planted entry and its folders start at 0700; then the one folder under test is loosened
    // or given away.
    write_foreign_entry(entry, {128, 96}, file_uri(file), mtime_of(file));
    ASSERT_EQ(::chmod(c.folder.c_str(), c.mode), 0) << c.name;
    // Hands the folder to another user and group.
    if (c.foreign_owner) ASSERT_EQ(::chown(c.folder.c_str(), 65534, 65534), 0) << c.name;
    CountingMaker maker;
    maker.image_size = {128, 96};
    EXPECT_EQ(thumbnail_through_shared_cache(file, {120, 120}, maker.function()).size(), QSize(120, 90)) << c.name;
    EXPECT_EQ(maker.calls, 1) << c.name << ": the planted entry is not used";
    EXPECT_FALSE(written_by_us(entry)) << c.name << ": nothing is written";
    maker.fail = true;
    const SharedThumbnailEntry described(file, {120, 120});
    // The failure is checked only when the root itself is not private; with just "normal"
    // loosened, whether a record is written is not checked.
    thumbnail_through_shared_cache(file, {120, 120}, maker.function());
    // The failure folder lies below the root: only a root that is not private keeps it out.
    if (c.folder == root) EXPECT_FALSE(std::filesystem::exists(described.failure_path())) << c.name;
    // Clears the root so the next case starts from folders it creates itself.
    std::filesystem::remove_all(root);
  }
  // Made afresh, the folders are private again and used.
  CountingMaker maker;
  maker.image_size = {128, 96};
  // The folders are created by the cache itself this time. The second call is served from the
  // entry the first wrote, so the maker runs once.
  thumbnail_through_shared_cache(file, {120, 120}, maker.function());
  thumbnail_through_shared_cache(file, {120, 120}, maker.function());
  EXPECT_EQ(maker.calls, 1);
  EXPECT_EQ(mode_of(root), 0700u);
}

// Each case gives an entry size, the folder's edge and the picture's size; an empty picture means
// the picture's size is unknown.
TEST(SharedThumbnailCache, APlausibleThumbnailSize) {
  const struct {
    QSize entry;
    int edge;
    QSize picture;
    bool plausible;
  } cases[] = {
      {{128, 96}, 128, {4000, 3000}, true},  {{96, 128}, 128, {4000, 3000}, true},
      {{128, 95}, 128, {4000, 3000}, true},  {{128, 90}, 128, {4000, 3000}, false},
      {{128, 1}, 128, {10000, 2}, true},     {{128, 2}, 128, {10000, 2}, true},
      {{128, 8}, 128, {10000, 2}, false},    {{16, 16}, 128, {16, 16}, true},
      {{1024, 768}, 1024, {4000, 3000}, true}, {{1025, 768}, 1024, {4000, 3000}, false},
      {{0, 96}, 128, {}, false},             {{200, 1}, 256, {}, true},
      {{257, 1}, 256, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plausible_thumbnail_size(c.entry, c.edge, c.picture), c.plausible)
        << c.entry.width() << "x" << c.entry.height() << " in " << c.edge << " of " << c.picture.width() << "x"
        << c.picture.height();
}

}  // namespace
}  // namespace tandrel
