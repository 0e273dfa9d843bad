#include "thumbs/shared_thumbnail_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "thumbs/box_fit.h"
#include "thumbs/png_text.h"
#include "thumbs/thumbnailer_entry.h"

#ifndef TANDREL_VERSION
#define TANDREL_VERSION "0"
#endif

namespace tandrel {
namespace {

constexpr const char* FAILURE_FOLDER = "fail/tandrel-" TANDREL_VERSION;
// Larger than any folder's edge with room for a thumbnailer that overshot; beyond it an entry is
// refused before its pixels are decoded.
constexpr int MAX_ENTRY_SIDE = 4096;

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Each missing folder from the cache home down, as 0700; an existing one is left as it is.
bool make_private_folders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_private_folders(folder.substr(0, slash))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

QByteArray read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  QByteArray bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      info.st_size <= SHARED_THUMBNAIL_MAX_BYTES) {
    bytes.resize(qsizetype(info.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    bytes.resize(got);
  }
  ::close(fd);
  return bytes;
}

bool keys_match(const QByteArray& png, const std::string& uri, long long mtime) {
  const std::string_view bytes(png.constData(), std::size_t(png.size()));
  const auto stored_uri = png_text(bytes, "Thumb::URI");
  const auto stored_mtime = png_text(bytes, "Thumb::MTime");
  return stored_uri && stored_mtime && *stored_uri == uri && *stored_mtime == std::to_string(mtime);
}

void append_big_endian(QByteArray& out, quint32 value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

QByteArray text_chunk(const std::string& key, const std::string& value) {
  QByteArray data = QByteArray::fromStdString(key);
  data.append('\0');
  data.append(QByteArray::fromStdString(value));
  QByteArray chunk;
  append_big_endian(chunk, quint32(data.size()));
  const QByteArray typed = QByteArray("tEXt") + data;
  chunk.append(typed);
  append_big_endian(chunk, quint32(::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
  return chunk;
}

// A PNG of `image` with the text fields right after its header, where every reader looks first.
// Qt's writer cannot be used for them: it compresses long values into zTXt.
QByteArray png_with_text(const QImage& image, const std::vector<std::pair<std::string, std::string>>& fields) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) return {};
  constexpr qsizetype HEADER_END = 8 + 4 + 4 + 13 + 4;  // signature, IHDR
  if (png.size() < HEADER_END || png.mid(12, 4) != "IHDR") return {};
  QByteArray text;
  for (const auto& [key, value] : fields) text.append(text_chunk(key, value));
  png.insert(HEADER_END, text);
  return png;
}

// Into place through a temporary file beside it: a reader sees the old entry or the new one,
// never a part.
bool write_entry(const std::string& folder, const std::string& name, const QByteArray& png) {
  if (png.isEmpty() || !make_private_folders(folder)) return false;
  std::string temporary = folder + "/." + name + ".tandrel-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  qsizetype written = 0;
  while (written < png.size()) {
    const ssize_t n = ::write(fd, png.constData() + written, std::size_t(png.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += n;
  }
  const bool complete = ::close(fd) == 0 && written == png.size();
  if (!complete || ::rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

QImage decode_entry(const QByteArray& png) {
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > MAX_ENTRY_SIDE || size.height() > MAX_ENTRY_SIDE) return {};
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

std::string mime_type_by_name(const std::string& absolute) {
  const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(absolute)),
                                                  QMimeDatabase::MatchExtension);
  return type.isValid() ? type.name().toStdString() : std::string("application/octet-stream");
}

}  // namespace

std::string shared_thumbnail_root() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    return std::string(cache) + "/thumbnails";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.cache/thumbnails";
  return {};
}

const SharedThumbnailFolder* shared_thumbnail_folder_for(QSize box) {
  const int edge = std::max(box.width(), box.height());
  if (edge <= 0) return nullptr;
  for (const SharedThumbnailFolder& folder : SHARED_THUMBNAIL_FOLDERS)
    if (folder.edge >= edge) return &folder;
  return nullptr;
}

SharedThumbnailEntry::SharedThumbnailEntry(const std::string& path, QSize box) : box_(box) {
  folder_ = shared_thumbnail_folder_for(box);
  root_ = shared_thumbnail_root();
  if (!folder_ || root_.empty() || path.empty()) return;
  std::error_code ec;
  absolute_ = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) return;
  struct stat info {};
  if (::stat(absolute_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // A file the user cannot read is not described in the cache, not even by a failure record.
  if (::access(absolute_.c_str(), R_OK) != 0) return;
  // Nor are the cache's own files: thumbnails of thumbnails would feed on themselves.
  const std::string real_root = real_path(root_);
  const std::string real_file = real_path(absolute_);
  if (real_file.empty()) return;
  const auto inside = [](const std::string& file, const std::string& folder) {
    return !folder.empty() && file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
           file[folder.size()] == '/';
  };
  if (inside(real_file, real_root) || inside(absolute_, root_)) return;
  uri_ = file_uri(absolute_);
  md5_ = QCryptographicHash::hash(QByteArray::fromStdString(uri_), QCryptographicHash::Md5).toHex().toStdString();
  mtime_ = static_cast<long long>(info.st_mtime);
  size_ = static_cast<long long>(info.st_size);
  usable_ = true;
}

QSize SharedThumbnailEntry::making_box() const {
  return usable_ ? QSize(folder_->edge, folder_->edge) : box_;
}

std::string SharedThumbnailEntry::entry_path() const {
  return usable_ ? root_ + "/" + folder_->name + "/" + md5_ + ".png" : std::string();
}

std::string SharedThumbnailEntry::failure_path() const {
  return usable_ ? root_ + "/" + FAILURE_FOLDER + "/" + md5_ + ".png" : std::string();
}

QImage SharedThumbnailEntry::look_up() const {
  if (!usable_) return {};
  const QByteArray png = read_small_file(entry_path());
  if (png.isEmpty() || !keys_match(png, uri_, mtime_)) return {};
  const QImage image = decode_entry(png);
  if (image.isNull()) return {};
  return fit_image_into_box(image, box_, ResampleFilter::Lanczos);
}

bool SharedThumbnailEntry::failed_before() const {
  if (!usable_) return false;
  const QByteArray png = read_small_file(failure_path());
  return !png.isEmpty() && keys_match(png, uri_, mtime_);
}

bool SharedThumbnailEntry::store(const QImage& made) const {
  if (!usable_ || made.isNull() || made.width() > folder_->edge || made.height() > folder_->edge) return false;
  const QByteArray png = png_with_text(made, {{"Thumb::URI", uri_},
                                              {"Thumb::MTime", std::to_string(mtime_)},
                                              {"Thumb::Size", std::to_string(size_)},
                                              {"Thumb::Mime", mime_type_by_name(absolute_)},
                                              {"Software", "Tandrel " TANDREL_VERSION}});
  return write_entry(root_ + "/" + folder_->name, md5_ + ".png", png);
}

bool SharedThumbnailEntry::store_failure() const {
  if (!usable_) return false;
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  const QByteArray png = png_with_text(mark, {{"Thumb::URI", uri_},
                                              {"Thumb::MTime", std::to_string(mtime_)},
                                              {"Software", "Tandrel " TANDREL_VERSION}});
  return write_entry(root_ + "/" + FAILURE_FOLDER, md5_ + ".png", png);
}

QImage thumbnail_through_shared_cache(const std::string& path, QSize box,
                                      const std::function<QImage(const std::string&, QSize)>& make) {
  const SharedThumbnailEntry entry(path, box);
  if (!entry.usable()) return make(path, box);
  if (QImage cached = entry.look_up(); !cached.isNull()) return cached;
  if (entry.failed_before()) return {};
  const QImage made = make(path, entry.making_box());
  if (made.isNull()) {
    entry.store_failure();
    return {};
  }
  entry.store(made);
  return fit_image_into_box(made.convertToFormat(made.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                                          : QImage::Format_RGB888),
                            box, ResampleFilter::Lanczos);
}

}  // namespace tandrel
