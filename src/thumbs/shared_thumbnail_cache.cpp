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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regular_file_read.h"
#include "search/regular_file.h"
#include "thumbs/box_fit.h"
#include "thumbs/image_decode.h"
#include "thumbs/image_header.h"
#include "thumbs/png_text.h"
#include "thumbs/thumbnailer_entry.h"
#include "platform/user_cache_folder.h"

#ifndef TANDREL_VERSION
#define TANDREL_VERSION "0"
#endif

namespace tandrel {
namespace {

constexpr const char* FAILURE_FOLDER = "fail/tandrel-" TANDREL_VERSION;
// How much of a file is read to learn its size as a picture: a JPEG's frame header stands after
// its metadata, which is rarely longer than the first read and almost never than the second.
constexpr std::size_t PICTURE_HEAD_BYTES = std::size_t{64} << 10;
constexpr std::size_t PICTURE_HEAD_MORE_BYTES = std::size_t{1} << 20;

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

// The user's own folder that nobody else may write into, checked on the open descriptor.
bool is_private_folder(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The cache folder `relative` ("normal", "fail/tandrel-1.0") below the root, opened one folder
// at a time without following links below the root, each checked as private; with `create`,
// missing folders are made 0700 on the way. Empty when any folder is missing or not private.
FileDescriptor open_cache_folder(const std::string& root, std::string_view relative, bool create) {
  FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder && errno == ENOENT && create && make_private_folders(root))
    folder = FileDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder || !is_private_folder(folder.get())) return {};
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor inner(::openat(folder.get(), name.c_str(), FLAGS));
    if (!inner && errno == ENOENT && create && (::mkdirat(folder.get(), name.c_str(), 0700) == 0 || errno == EEXIST))
      inner = FileDescriptor(::openat(folder.get(), name.c_str(), FLAGS));
    if (!inner || !is_private_folder(inner.get())) return {};
    folder = std::move(inner);
  }
  return folder;
}

// An entry of a private cache folder, read whole; empty when it is not a regular file of a
// thumbnail's size (a named pipe there is never waited for).
QByteArray read_entry(const std::string& root, std::string_view folder_name, const std::string& name) {
  const FileDescriptor folder = open_cache_folder(root, folder_name, false);
  if (!folder) return {};
  RegularFileRead read = read_regular_file(folder.get(), name, std::size_t(SHARED_THUMBNAIL_MAX_BYTES));
  if (!read.ok()) return {};
  return QByteArray::fromStdString(read.bytes);
}

// Whether a Thumb::MTime value gives `mtime`: whole seconds, as the standard writes them, or
// seconds with a fraction, as tumbler writes them, whose whole seconds count.
bool same_mtime(std::string_view stored, long long mtime) {
  const std::size_t point = stored.find('.');
  const std::string_view seconds = stored.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : stored.substr(point + 1);
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (point != std::string_view::npos && (fraction.empty() || !digits(fraction))) return false;
  return seconds == std::to_string(mtime);
}

// Valid for the file: the URI and time match, and the size where the entry records one (another
// file copied over this one with its time kept has another size, most of the time).
bool keys_match(const QByteArray& png, const std::string& uri, long long mtime, long long size) {
  const std::string_view bytes(png.constData(), std::size_t(png.size()));
  const auto stored_uri = png_text(bytes, "Thumb::URI");
  const auto stored_mtime = png_text(bytes, "Thumb::MTime");
  if (!stored_uri || !stored_mtime || *stored_uri != uri || !same_mtime(*stored_mtime, mtime)) return false;
  const auto stored_size = png_text(bytes, "Thumb::Size");
  return !stored_size || *stored_size == std::to_string(size);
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

using TextFields = std::vector<std::pair<std::string, std::string>>;

// A PNG of `image` with the text fields right after its header, where every reader looks first.
// Always 8 bits a sample with an alpha channel, non-interlaced, as the cache's format asks. Qt's
// writer cannot be used for the fields: it compresses long values into zTXt.
QByteArray png_with_text(const QImage& image, const TextFields& fields) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image.convertToFormat(QImage::Format_RGBA8888))) return {};
  constexpr qsizetype HEADER_END = 8 + 4 + 4 + 13 + 4;  // signature, IHDR
  if (png.size() < HEADER_END || png.mid(12, 4) != "IHDR") return {};
  QByteArray text;
  for (const auto& [key, value] : fields) text.append(text_chunk(key, value));
  png.insert(HEADER_END, text);
  return png;
}

// Into place through a temporary file beside it: a reader sees the old entry or the new one,
// never a part. Whatever stood at the entry's name (a stale or refused entry, a pipe, a link) is
// replaced as a name; nothing behind it is written.
bool write_entry(const std::string& root, std::string_view folder_name, const std::string& name, const QByteArray& png) {
  if (png.isEmpty()) return false;
  const FileDescriptor folder = open_cache_folder(root, folder_name, true);
  if (!folder) return false;
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary = "." + name + ".tandrel-" + suffix;
    fd = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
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
  if (!complete || ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return false;
  }
  return true;
}

// The entry's pixels, decoded only when its PNG header declares a size that a thumbnail of this
// file in this folder can have: a planted 4096 x 4096 entry costs a header read, not 130 MB.
QImage decode_entry(const QByteArray& png, int edge, QSize picture) {
  const ImageHeader header = read_image_header(std::string_view(png.constData(), std::size_t(png.size())));
  if (header.format != ImageFormat::Png || header.width > std::uint64_t(edge) || header.height > std::uint64_t(edge))
    return {};
  const QSize declared(int(header.width), int(header.height));
  if (!plausible_thumbnail_size(declared, edge, picture)) return {};
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  if (reader.size() != declared) return {};
  QImage image = reader.read();
  if (image.isNull() || image.size() != declared) return {};
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

std::string mime_type_by_name(const std::string& absolute) {
  const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(absolute)),
                                                  QMimeDatabase::MatchExtension);
  return type.isValid() ? type.name().toStdString() : std::string("application/octet-stream");
}

// The pixel size `path` declares as a picture, from its first bytes; invalid when unknown. An
// icon file is left unknown: other programs show its largest image, not the first one.
QSize declared_picture_size(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  std::string head;
  for (const std::size_t want : {PICTURE_HEAD_BYTES, PICTURE_HEAD_MORE_BYTES}) {
    head.resize(want);
    std::size_t filled = 0;
    while (filled < want) {
      const ssize_t n = ::pread(fd.get(), head.data() + filled, want - filled, off_t(filled));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      filled += std::size_t(n);
    }
    head.resize(filled);
    const ImageHeader header = read_image_header(head);
    if (!header.recognised || header.format == ImageFormat::Ico) return {};
    if (header.width > 0 && header.height > 0) {
      if (header.width > MAX_IMAGE_SIDE || header.height > MAX_IMAGE_SIDE) return {};
      return QSize(int(header.width), int(header.height));
    }
    if (filled < want) return {};  // the whole file was there
  }
  return {};
}

}  // namespace

bool plausible_thumbnail_size(QSize entry, int edge, QSize picture) {
  if (entry.width() < 1 || entry.height() < 1 || entry.width() > edge || entry.height() > edge) return false;
  if (!picture.isValid() || picture.isEmpty()) return true;
  const double entry_long = std::max(entry.width(), entry.height());
  const double entry_short = std::min(entry.width(), entry.height());
  const double picture_long = std::max(picture.width(), picture.height());
  const double picture_short = std::min(picture.width(), picture.height());
  // Programs round the short side differently (down, to nearest, at least 1 pixel), some after a
  // reduced decode that rounds up: two pixels and two per cent cover them all.
  const double expected = entry_long * picture_short / picture_long;
  return std::abs(entry_short - expected) <= 2.0 + expected * 0.02;
}

std::string shared_thumbnail_root() {
  const std::string cache = user_cache_folder();
  return cache.empty() ? cache : cache + "/thumbnails";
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

QSize SharedThumbnailEntry::picture_size() const {
  return usable_ ? declared_picture_size(absolute_) : QSize();
}

std::string SharedThumbnailEntry::entry_path() const {
  return usable_ ? root_ + "/" + folder_->name + "/" + md5_ + ".png" : std::string();
}

std::string SharedThumbnailEntry::failure_path() const {
  return usable_ ? root_ + "/" + FAILURE_FOLDER + "/" + md5_ + ".png" : std::string();
}

QImage SharedThumbnailEntry::look_up() const {
  if (!usable_) return {};
  const QByteArray png = read_entry(root_, folder_->name, md5_ + ".png");
  if (png.isEmpty() || !keys_match(png, uri_, mtime_, size_)) return {};
  const QImage image = decode_entry(png, folder_->edge, picture_size());
  if (image.isNull()) return {};
  return fit_image_into_box(image, box_, ResampleFilter::Lanczos);
}

bool SharedThumbnailEntry::failed_before() const {
  if (!usable_) return false;
  const QByteArray png = read_entry(root_, FAILURE_FOLDER, md5_ + ".png");
  return !png.isEmpty() && keys_match(png, uri_, mtime_, size_);
}

bool SharedThumbnailEntry::store(const QImage& made) const {
  if (!usable_ || made.isNull()) return false;
  // Never an entry this program would refuse itself.
  const QSize picture = picture_size();
  if (!plausible_thumbnail_size(made.size(), folder_->edge, picture)) return false;
  TextFields fields{{"Thumb::URI", uri_},
                    {"Thumb::MTime", std::to_string(mtime_)},
                    {"Thumb::Size", std::to_string(size_)},
                    {"Thumb::Mimetype", mime_type_by_name(absolute_)}};
  if (picture.isValid()) {
    fields.emplace_back("Thumb::Image::Width", std::to_string(picture.width()));
    fields.emplace_back("Thumb::Image::Height", std::to_string(picture.height()));
  }
  fields.emplace_back("Software", "Tandrel " TANDREL_VERSION);
  return write_entry(root_, folder_->name, md5_ + ".png", png_with_text(made, fields));
}

bool SharedThumbnailEntry::store_failure() const {
  if (!usable_) return false;
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  const QByteArray png = png_with_text(mark, {{"Thumb::URI", uri_},
                                              {"Thumb::MTime", std::to_string(mtime_)},
                                              {"Thumb::Size", std::to_string(size_)},
                                              {"Software", "Tandrel " TANDREL_VERSION}});
  return write_entry(root_, FAILURE_FOLDER, md5_ + ".png", png);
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
