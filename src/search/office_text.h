#pragma once
// Searches the XML entries of an Office Open XML document (.docx, .xlsx, .pptx) for a
// lower-cased keyword, streaming each entry in 64 KiB chunks.

#include <string>

namespace tandrel {

// `extension` is ".docx", ".xlsx" or ".pptx". False on any failure; a failure on one entry ends
// the search.
bool office_document_contains(const std::string& path, const std::string& extension,
                              const std::string& keyword_lower);

// Decodes UTF-8 chunk by chunk, holding back a character cut by a chunk boundary and dropping
// only invalid byte sequences.
class LenientUtf8Decoder {
 public:
  // Appends the decodable text of `chunk` (with what was held back) to `out`.
  void decode(std::string_view chunk, std::string& out);

 private:
  std::string pending_;
};

}  // namespace tandrel
