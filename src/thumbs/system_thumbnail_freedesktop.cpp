// The freedesktop form of the system thumbnail service (Linux and other non-Apple desktops).
#ifndef __APPLE__

#include "thumbs/system_thumbnail.h"

#include "platform/child_process.h"
#include "thumbs/box_fit.h"
#include "thumbs/file_kind.h"
#include "thumbs/image_decode.h"
#include "thumbs/png_text.h"
#include "thumbs/thumbnailer_entry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMimeDatabase>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tandrel {
namespace {

struct CacheSize {
  const char* folder;
  int edge;
};
constexpr CacheSize CACHE_SIZES[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// XDG_CACHE_HOME comes first; a variable that is set but empty counts as unset, so HOME is tried
// next. When both fail, the empty result makes from_cache give up at once.
std::string thumbnail_cache_root() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
    return std::string(cache) + "/thumbnails";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.cache/thumbnails";
  return {};
}

// A cached thumbnail is valid only while its Thumb::MTime equals the file's modification time.
QImage from_cache(const std::string& uri, long long mtime, int edge) {
  const std::string root = thumbnail_cache_root();
  if (root.empty()) return {};
  // The entry's file name is the hex MD5 of the URI, in lowercase since QByteArray::toHex writes
  // lowercase.
  const QByteArray md5 =
      QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex();
  for (const auto& size : CACHE_SIZES) {
    // Only folders whose edge covers the request are tried, smallest first, and the last one is
    // always tried. Example: edge 200 skips normal and tries large, x-large and xx-large in turn;
    // edge 2000 still looks in xx-large.
    if (size.edge < edge && &size != &CACHE_SIZES[std::size(CACHE_SIZES) - 1]) continue;
    const QByteArray bytes = read_image_file(root + "/" + size.folder + "/" + md5.toStdString() + ".png");
    // An entry that is absent or unreadable gives no bytes, and a larger folder may still hold
    // one.
    if (bytes.isEmpty()) continue;
    const auto stamp = png_text(std::string_view(bytes.constData(), size_t(bytes.size())), "Thumb::MTime");
    // Thumb::MTime is compared as the decimal text of the whole-second modification time. An entry
    // with no such chunk or another value is passed over, not removed.
    if (!stamp || *stamp != std::to_string(mtime)) continue;
    // Scaled down to fit edge×edge; an entry that fails to decode lets the loop go on to the next
    // folder.
    const QImage image = decode_image_into_box(bytes, QSize(edge, edge), ResampleFilter::Lanczos);
    if (!image.isNull()) return image;
  }
  return {};
}

// By name and the first bytes, read through the byte path: a name that is not UTF-8 would not
// survive a round trip through QString.
std::vector<std::string> mime_names(const std::string& path) {
  static const QMimeDatabase database;
  QByteArray head(4096, Qt::Uninitialized);
  std::ifstream in(path, std::ios::binary);
  in.read(head.data(), head.size());
  // A full read leaves the stream good and keeps all 4096 bytes. A short file fails the read, and
  // gcount trims the buffer to what arrived; this is 0 when the file could not be opened, which
  // leaves the name alone to decide.
  head.resize(qsizetype(in ? head.size() : in.gcount()));
  const QString name = QFile::decodeName(QByteArray::fromStdString(std::string(base_name(path))));
  const QMimeType type = database.mimeTypeForFileNameAndData(name, head);
  std::vector<std::string> names;
  if (!type.isValid()) return names;
  // The canonical name comes first, then its aliases, so find_thumbnailer can match a registration
  // under any of them.
  names.push_back(type.name().toStdString());
  for (const auto& alias : type.aliases()) names.push_back(alias.toStdString());
  return names;
}

QImage from_thumbnailer(const std::string& path, const std::string& uri, int edge,
                        const std::string& work_folder) {
  const auto entry = find_thumbnailer(mime_names(path));
  if (!entry) return {};
  // The thumbnailer writes to a fixed name inside the caller's work folder; parallel calls stay
  // apart only because each has its own folder.
  ThumbnailerCall call{path, uri, work_folder + "/thumbnailer-output.png", edge};
  ChildCommand command;
  command.args = thumbnailer_arguments(entry->exec, call);
  // An empty list means the entry's Exec line gave no command to run.
  if (command.args.empty()) return {};
  command.memory_limit_bytes = SYSTEM_THUMBNAILER_MEMORY_LIMIT;
  command.processor_time_limit = SYSTEM_THUMBNAILER_PROCESSOR_LIMIT;
  // Any outcome other than Finished yields no thumbnail, even if an output file was written.
  if (run_child(command, system_thumbnailer_time_limit()) != ChildOutcome::Finished) return {};
  return decode_file_into_box(call.output_path, QSize(edge, edge), ResampleFilter::Lanczos).image;
}

}  // namespace

QImage system_thumbnail(const std::string& file_path, int edge, const std::string& work_folder) {
  if (edge <= 0) return {};
  std::error_code ec;
  // Both the URI and the thumbnailer need the absolute path; a relative one would hash to a
  // different cache name.
  const std::string absolute = std::filesystem::absolute(file_path, ec).string();
  if (ec) return {};
  struct stat info {};
  // stat follows links, so the modification time is that of the target; a missing file ends here
  // with a null image.
  if (stat(absolute.c_str(), &info) != 0) return {};
  const std::string uri = file_uri(absolute);
  QImage image = from_cache(uri, static_cast<long long>(info.st_mtime), edge);
  // The thumbnailer runs only when no cache folder held a matching entry that decoded.
  if (image.isNull()) image = from_thumbnailer(absolute, uri, edge, work_folder);
  return image;
}

}  // namespace tandrel

#endif  // !__APPLE__
