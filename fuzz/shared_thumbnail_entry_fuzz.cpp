// Fuzz target for the shared thumbnail cache's entry reader (src/thumbs/shared_thumbnail_cache.cpp):
// any bytes at an entry's place must give a thumbnail within the box or none, never a crash, and
// an entry that is refused must be made again, so that the next look-up finds a valid one. The
// input's first byte chooses which of the file's keys are put into the entry (a fuzzer cannot
// guess the sandbox's URI); the rest is the entry's PNG. Runs in its own sandbox with its own
// cache home, never in the user's cache.

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_sandbox.h"
#include "thumbs/image_header.h"
#include "thumbs/shared_thumbnail_cache.h"
#include "thumbs/thumbnailer_entry.h"

namespace {

constexpr QSize PICTURE{300, 200};
constexpr QSize BOX{100, 100};

struct Sandbox {
  std::string file;
  std::string uri;
  std::string entry;
  std::string mtime;
  std::string size;
};

Sandbox& sandbox() {
  static Sandbox s;
  return s;
}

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = tandrel::fuzz::make_sandbox();
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  std::filesystem::create_directories(root + "/files");
  Sandbox& s = sandbox();
  s.file = root + "/files/picture.png";
  QImage picture(PICTURE, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  if (!picture.save(QString::fromStdString(s.file), "PNG")) std::abort();
  struct stat info {};
  if (::stat(s.file.c_str(), &info) != 0) std::abort();
  s.mtime = std::to_string(info.st_mtime);
  s.size = std::to_string(info.st_size);
  s.uri = tandrel::file_uri(s.file);
  const tandrel::SharedThumbnailEntry entry(s.file, BOX);
  if (!entry.usable()) std::abort();
  s.entry = entry.entry_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tandrel::fuzz::require_sandbox();
  const Sandbox& s = sandbox();
  if (size == 0) return 0;
  const unsigned keys = data[0];
  QByteArray png(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  // Bit 0: the file's URI, bit 1: its time, bit 2: a size (bit 3: the file's, else another).
  QByteArray fields;
  if (keys & 1u) fields += text_chunk("Thumb::URI", s.uri);
  if (keys & 2u) fields += text_chunk("Thumb::MTime", s.mtime);
  if (keys & 4u) fields += text_chunk("Thumb::Size", (keys & 8u) ? s.size : s.size + "0");
  png.insert(std::min<qsizetype>(33, png.size()), fields);

  std::filesystem::create_directories(std::filesystem::path(s.entry).parent_path());
  ::chmod((std::filesystem::path(s.entry).parent_path().parent_path()).c_str(), 0700);
  ::chmod(std::filesystem::path(s.entry).parent_path().c_str(), 0700);
  std::ofstream(s.entry, std::ios::binary | std::ios::trunc).write(png.constData(), png.size());

  const tandrel::SharedThumbnailEntry entry(s.file, BOX);
  const QImage found = entry.look_up();
  if (!found.isNull()) {
    // Only an entry whose header stays within its folder and has the picture's shape is used.
    if (found.width() > BOX.width() || found.height() > BOX.height()) std::abort();
    const tandrel::ImageHeader header = tandrel::read_image_header(std::string_view(png.constData(), std::size_t(png.size())));
    if (header.format != tandrel::ImageFormat::Png ||
        !tandrel::plausible_thumbnail_size(QSize(int(header.width), int(header.height)), 128, PICTURE))
      std::abort();
  }
  (void)entry.failed_before();

  // Whatever was there, the cache ends up with a valid entry of its own or the one it used.
  int made = 0;
  const QImage shown = tandrel::thumbnail_through_shared_cache(s.file, BOX, [&made](const std::string&, QSize box) {
    ++made;
    QImage image(box.width(), box.width() * 2 / 3, QImage::Format_RGB888);
    image.fill(Qt::green);
    return image;
  });
  if (shown.isNull() || shown.width() > BOX.width() || shown.height() > BOX.height()) std::abort();
  if (made != (found.isNull() ? 1 : 0)) std::abort();
  if (entry.look_up().isNull()) std::abort();
  return 0;
}
