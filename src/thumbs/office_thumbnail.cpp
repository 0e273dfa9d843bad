#include "thumbs/office_thumbnail.h"

#include "search/zip_entries.h"
#include "thumbs/box_fit.h"
#include "thumbs/image_decode.h"

namespace tandrel {
namespace {

constexpr std::string_view THUMBNAIL_PREFIX = "docProps/thumbnail";

// Stored thumbnails are a few hundred kilobytes. A larger entry is refused rather than read
// whole: a deflated run of zeros expands a thousandfold, so a small file could otherwise fill
// the memory.
constexpr std::uint64_t MAX_THUMBNAIL_ENTRY_BYTES = std::uint64_t(64) << 20;

// The entry whole; empty on failure or when it is larger than MAX_THUMBNAIL_ENTRY_BYTES (by its
// declared size or by what it really yields).
QByteArray read_entry(ZipEntries& archive, std::uint64_t index) {
  const auto declared = archive.declared_size(index);
  if (declared && *declared > MAX_THUMBNAIL_ENTRY_BYTES) return {};
  QByteArray data;
  const auto result = archive.read(index, [&](std::string_view chunk) {
    if (std::uint64_t(data.size()) + chunk.size() > MAX_THUMBNAIL_ENTRY_BYTES) return false;
    data.append(chunk.data(), qsizetype(chunk.size()));
    return true;
  });
  if (result != ZipEntries::Read::Complete) return {};
  return data;
}

}  // namespace

DecodeResult office_thumbnail(const std::string& file_path, QSize box) {
  ZipEntries archive(file_path);
  for (std::uint64_t i = 0; i < archive.count(); ++i) {
    if (archive.name(i).substr(0, THUMBNAIL_PREFIX.size()) != THUMBNAIL_PREFIX) continue;
    const auto declared = archive.declared_size(i);
    if (!declared || *declared == 0) return {};
    // The bounded path of image files, reduced-scale JPEG decoding included.
    return decode_into_box(*declared, [&] { return read_entry(archive, i); }, box, ResampleFilter::Bicubic, box);
  }
  return {};
}

QImage extract_office_thumbnail(const std::string& file_path, QSize box) {
  return office_thumbnail(file_path, box).image;
}

}  // namespace tandrel
