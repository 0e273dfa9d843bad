/*
 * Maps a lower-cased extension, dot included, to a ThumbKind by searching small fixed lists in
 * turn; any extension not listed, including one still in upper case, yields Other.
 */
#include "thumbs/file_kind.h"

#include <algorithm>
#include <array>

namespace tandrel {
namespace {

constexpr std::array<std::string_view, 8> RASTER = {".jpg", ".jpeg", ".png", ".gif",
                                                      ".bmp", ".webp", ".tif", ".tiff"};
constexpr std::array<std::string_view, 4> VIDEO = {".mp4", ".avi", ".mov", ".wmv"};
constexpr std::array<std::string_view, 3> OFFICE = {".pptx", ".docx", ".xlsx"};

template <size_t N>
bool in(const std::array<std::string_view, N>& list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

ThumbKind thumb_kind(std::string_view ext) {
  if (in(RASTER, ext)) return ThumbKind::Raster;
  if (ext == ".pdf") return ThumbKind::Pdf;
  if (in(VIDEO, ext)) return ThumbKind::Video;
  if (in(OFFICE, ext)) return ThumbKind::Office;
  return ThumbKind::Other;
}

}  // namespace tandrel
