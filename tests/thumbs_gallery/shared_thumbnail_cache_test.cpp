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
#include <iterator>
#include <string>

#include "gallery/gallery_loader.h"
#include "gallery_fixture.h"
#include "thumbs/png_text.h"
#include "thumbs/shared_thumbnail_cache.h"
#include "thumbs/thumbnailer_entry.h"

namespace tandrel {
namespace {

using testing::GallerySandbox;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string md5_name(const std::string& uri) {
  return QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex().toStdString() +
         ".png";
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// A maker that counts its calls and answers with a solid image filling the box it is asked for.
struct CountingMaker {
  std::atomic<int> calls{0};
  QSize last_box;
  bool fail = false;
  QSize image_size;  // when set, the answer's size instead of the box
  QImage operator()(const std::string&, QSize box) {
    ++calls;
    last_box = box;
    if (fail) return {};
    QImage image(image_size.isValid() ? image_size : box, QImage::Format_RGB888);
    image.fill(Qt::darkGreen);
    return image;
  }
  std::function<QImage(const std::string&, QSize)> function() {
    return [this](const std::string& path, QSize box) { return (*this)(path, box); };
  }
};

QByteArray text_chunk(const std::string& key, const std::string& value) {
  const QByteArray data = QByteArray("tEXt") + QByteArray::fromStdString(key) + '\0' + QByteArray::fromStdString(value);
  QByteArray chunk;
  const quint32 length = quint32(data.size() - 4);
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char(length >> shift));
  chunk.append(data);
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char(crc >> shift));
  return chunk;
}

// An entry as another program writes it: any PNG with its text fields ahead of the pixels.
void write_foreign_entry(const std::string& path, QSize size, const std::string& uri, const std::string& mtime) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
  png.insert(33, text_chunk("Thumb::URI", uri) + text_chunk("Thumb::MTime", mtime));
  std::ofstream(path, std::ios::binary) << png.toStdString();
}

TEST(SharedThumbnailCache, TheSmallestFolderThatCoversTheBox) {
  const struct {
    QSize box;
    const char* folder;
  } cases[] = {{{1, 1}, "normal"},         {{120, 120}, "normal"},     {{128, 128}, "normal"},
               {{129, 129}, "large"},      {{100, 200}, "large"},      {{256, 256}, "large"},
               {{500, 500}, "x-large"},    {{512, 512}, "x-large"},    {{1000, 1000}, "xx-large"},
               {{1024, 1024}, "xx-large"}, {{1025, 1025}, nullptr},    {{0, 0}, nullptr}};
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
  const QImage first = thumbnail_through_shared_cache(file, {120, 120}, maker.function());
  EXPECT_EQ(maker.calls, 1);
  EXPECT_EQ(maker.last_box, QSize(128, 128)) << "made at the folder's size";
  EXPECT_EQ(first.size(), QSize(120, 120)) << "then fitted into the box";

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
  EXPECT_EQ(png_text(png, "Thumb::Mime"), std::string("image/jpeg"));
  EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(png)).size(), QSize(128, 128));
  EXPECT_EQ(mode_of(entry), 0600u);
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root + "/normal"), 0700u);
  for (const auto& item : std::filesystem::directory_iterator(root + "/normal"))
    EXPECT_EQ(item.path().filename().string(), md5_name(uri)) << "no temporary file is left";

  const QImage second = thumbnail_through_shared_cache(file, {100, 100}, maker.function());
  EXPECT_EQ(maker.calls, 1) << "the entry serves";
  EXPECT_EQ(second.size(), QSize(100, 100));

  // A changed file makes its entry stale.
  struct utimbuf times {info.st_atime, info.st_mtime + 10};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  thumbnail_through_shared_cache(file, {120, 120}, maker.function());
  EXPECT_EQ(maker.calls, 2);
}

TEST(SharedThumbnailCache, AFileManagersEntryIsUsedOnlyWhileItsUriAndTimeMatch) {
  GallerySandbox sandbox;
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
  };
  for (const auto& c : cases) {
    write_foreign_entry(entry, {256, 192}, c.uri, c.mtime);
    const int before = maker.calls;
    const QImage image = thumbnail_through_shared_cache(file, {200, 200}, maker.function());
    EXPECT_EQ(maker.calls == before, c.used) << c.uri << " " << c.mtime;
    if (c.used) {
      EXPECT_EQ(image.size(), QSize(200, 150)) << "fitted into the box";
      EXPECT_EQ(image.pixelColor(100, 75), QColor(Qt::magenta));
    }
    std::filesystem::remove(entry);
  }
}

TEST(SharedThumbnailCache, AFileWithoutThumbnailIsRecordedAndNotTriedAgainUntilItChanges) {
  GallerySandbox sandbox;
  const std::string file = sandbox.write("broken.jpg", "not a picture");
  CountingMaker maker;
  maker.fail = true;
  EXPECT_TRUE(thumbnail_through_shared_cache(file, {120, 120}, maker.function()).isNull());
  EXPECT_EQ(maker.calls, 1);
  const SharedThumbnailEntry entry(file, {120, 120});
  ASSERT_TRUE(entry.usable());
  EXPECT_NE(entry.failure_path().find("/thumbnails/fail/tandrel-"), std::string::npos) << entry.failure_path();
  EXPECT_TRUE(std::filesystem::exists(entry.failure_path()));
  EXPECT_EQ(mode_of(entry.failure_path()), 0600u);
  EXPECT_TRUE(entry.failed_before());
  EXPECT_TRUE(thumbnail_through_shared_cache(file, {120, 120}, maker.function()).isNull());
  EXPECT_EQ(maker.calls, 1) << "the record answers";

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
  const std::string inside = root + "/normal/0123.png";
  {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(inside)));
  }
  CountingMaker maker;
  EXPECT_FALSE(SharedThumbnailEntry(inside, {120, 120}).usable());
  EXPECT_FALSE(thumbnail_through_shared_cache(inside, {120, 120}, maker.function()).isNull());
  EXPECT_EQ(maker.last_box, QSize(120, 120)) << "the engine's own box, nothing for the cache";
  std::size_t entries = 0;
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
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  EXPECT_FALSE(SharedThumbnailEntry(locked, {120, 120}).usable());
  maker.fail = true;
  thumbnail_through_shared_cache(locked, {120, 120}, maker.function());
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
                         QImage image(box.width(), box.width() * 3 / 4, QImage::Format_RGB888);
                         image.fill(Qt::yellow);
                         return image;
                       },
                       [&](std::chrono::milliseconds) { ++pauses; }, true};
  EXPECT_EQ(get_thumbnail_with_retry(good, {120, 120}, engine).size(), QSize(120, 90));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(get_thumbnail_with_retry(good, {120, 120}, engine).size(), QSize(120, 90));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(get_thumbnail_with_retry(bad, {120, 120}, engine).isNull());
  EXPECT_EQ(calls, 1 + THUMBNAIL_ATTEMPTS);
  EXPECT_EQ(pauses, THUMBNAIL_ATTEMPTS);
  EXPECT_TRUE(get_thumbnail_with_retry(bad, {120, 120}, engine).isNull());
  EXPECT_EQ(calls, 1 + THUMBNAIL_ATTEMPTS);
  EXPECT_EQ(pauses, THUMBNAIL_ATTEMPTS);
  // Without the cache (a test's engine) every request goes to the engine.
  engine.shared_cache = false;
  get_thumbnail_with_retry(good, {120, 120}, engine);
  EXPECT_EQ(calls, 2 + THUMBNAIL_ATTEMPTS);
}

}  // namespace
}  // namespace tandrel
