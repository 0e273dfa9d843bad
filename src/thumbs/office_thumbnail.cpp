#include "thumbs/office_thumbnail.h"

#include "thumbs/box_fit.h"
#include "thumbs/image_decode.h"

#include <zip.h>

#include <cstring>
#include <memory>

namespace tandrel {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr const char* THUMBNAIL_PREFIX = "docProps/thumbnail";

// Stored thumbnails are a few hundred kilobytes. A larger entry is refused rather than read
// whole: a deflated run of zeros expands a thousandfold, so a small file could otherwise fill
// the memory.
constexpr zip_uint64_t MAX_THUMBNAIL_ENTRY_BYTES = zip_uint64_t(64) << 20;

// The entry whole; empty on failure or when it is larger than MAX_THUMBNAIL_ENTRY_BYTES (by its
// declared size or by what it really yields).
QByteArray read_entry(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size > MAX_THUMBNAIL_ENTRY_BYTES)
    return {};
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return {};
  QByteArray data;
  char chunk[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), chunk, sizeof chunk);
    if (n < 0) return {};
    if (n == 0) break;
    if (zip_uint64_t(data.size()) + zip_uint64_t(n) > MAX_THUMBNAIL_ENTRY_BYTES) return {};
    data.append(chunk, qsizetype(n));
  }
  return data;
}

}  // namespace

QImage extract_office_thumbnail(const std::string& file_path, QSize box) {
  int error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(file_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) return {};
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!name || std::strncmp(name, THUMBNAIL_PREFIX, std::strlen(THUMBNAIL_PREFIX)) != 0) continue;
    const QByteArray data = read_entry(archive.get(), zip_uint64_t(i));
    if (data.isEmpty()) return {};
    const QImage image = decode_image(data);
    if (image.isNull()) return {};
    return fit_image_into_box(image, box, ResampleFilter::Bicubic);
  }
  return {};
}

}  // namespace tandrel
