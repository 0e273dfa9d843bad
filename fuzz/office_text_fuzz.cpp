// Fuzz target for the Office text matcher (src/search/office_text.cpp over zip_entries.cpp),
// which the content search runs over every .docx, .xlsx and .pptx among the hits: the archive's
// directory, its headers, the deflate streams inflated whole and the XML bytes all come from
// untrusted files. The first byte chooses the extension; the rest is the file, written into the
// target's sandbox. The test suite replays fuzz/corpus/office_text_fuzz with it.

#include "fuzz_sandbox.h"
#include "search/office_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tandrel::fuzz::make_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const EXTENSIONS[] = {".docx", ".xlsx", ".pptx"};
  const std::string extension = EXTENSIONS[data[0] % 3];
  const std::string path = tandrel::fuzz::require_sandbox() + "/input" + extension;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    if (!out) std::abort();
  }
  // An ASCII keyword, a Japanese one, and one whose forms are everywhere in XML.
  for (const std::string keyword : {"needle", "\xe7\x8c\xab", "<"}) {
    const bool found = tandrel::office_document_contains(path, extension, keyword);
    // A small budget can only take matches away.
    if (tandrel::office_document_contains(path, extension, keyword, 4096) && !found) std::abort();
  }
  return 0;
}
