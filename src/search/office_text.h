#pragma once
// Searches the XML entries of an Office Open XML document (.docx, .xlsx, .pptx) for a
// lower-cased keyword, streaming each entry in 64 KiB chunks.

#include "search/zip_entries.h"

#include <cstdint>
#include <string>

namespace tandrel {

// `extension` is ".docx", ".xlsx" or ".pptx". False on any failure; a failure on one entry ends
// the search. The entries searched may yield `decompressed_budget` bytes in all; a document that
// holds more counts as no match unless the keyword comes first.
bool office_document_contains(const std::string& path, const std::string& extension,
                              const std::string& keyword_lower,
                              std::uint64_t decompressed_budget = MAX_ARCHIVE_DECOMPRESSED_BYTES);

// Decodes UTF-8 chunk by chunk, holding back a character cut by a chunk boundary and dropping
// only invalid byte sequences.
class LenientUtf8Decoder {
 public:
  // Appends the decodable text of `chunk` (with what was held back) to `out`; returns the TEXT_
  // flags (search/utf8_scan.h) of what it appended.
  unsigned decode(std::string_view chunk, std::string& out);

 private:
  std::string pending_;
  std::string joined_;
};

}  // namespace tandrel
