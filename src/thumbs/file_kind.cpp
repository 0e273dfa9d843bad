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

std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string file_extension(std::string_view path) {
  std::string_view name = base_name(path);
  const size_t leading = name.find_first_not_of('.');
  if (leading == std::string_view::npos) return {};
  name.remove_prefix(leading);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

ThumbKind thumb_kind(std::string_view ext) {
  if (in(RASTER, ext)) return ThumbKind::Raster;
  if (ext == ".pdf") return ThumbKind::Pdf;
  if (in(VIDEO, ext)) return ThumbKind::Video;
  if (in(OFFICE, ext)) return ThumbKind::Office;
  return ThumbKind::Other;
}

}  // namespace tandrel
