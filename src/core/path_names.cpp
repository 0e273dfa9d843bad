/*
 * Splits byte-string paths on '/' to get base names and lower-cased extensions.
 */
#include "core/path_names.h"

namespace tandrel {

std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string file_extension(std::string_view path) {
  std::string_view name = base_name(path);
  // Names made only of dots, such as "..", have no extension; for "..a.B" the leading dots are
  // dropped and ".b" results.
  const size_t leading = name.find_first_not_of('.');
  if (leading == std::string_view::npos) return {};
  name.remove_prefix(leading);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace tandrel
