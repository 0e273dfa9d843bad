#include "search/content_match.h"

#include "search/keyword_stream.h"
#include "search/office_text.h"
#include "search/text_cascade.h"
#include "search/text_case.h"

#include <algorithm>
#include <cctype>

namespace tandrel {
namespace {

// The extension from the last dot of the base name, lower-cased; a base name with nothing but
// dots before its last dot has none.
std::string extension_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view stem = name.substr(0, dot);
  if (std::all_of(stem.begin(), stem.end(), [](char c) { return c == '.'; })) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

bool check_content_match(const std::string& filepath, const std::string& keyword) {
  if (keyword.empty()) return true;
  try {
    const std::string ext = extension_of(filepath);
    const std::string keyword_lower = to_lower_utf8(keyword);
    if (ext == ".docx" || ext == ".xlsx" || ext == ".pptx") {
      return office_document_contains(filepath, ext, keyword_lower);
    }
    return text_file_contains(filepath, keyword_lower);
  } catch (...) {
    return false;
  }
}

}  // namespace tandrel
