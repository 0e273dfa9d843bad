#include "search/content_match.h"

#include "core/path_names.h"

#include "search/office_text.h"
#include "search/text_cascade.h"
#include "search/text_case.h"

namespace tandrel {

bool check_content_match(const std::string& filepath, const std::string& keyword) {
  if (keyword.empty()) return true;
  try {
    const std::string ext = file_extension(filepath);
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
