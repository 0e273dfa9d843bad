#include "search/office_text.h"

#include "search/keyword_search.h"
#include "search/text_cascade.h"
#include "search/utf8_scan.h"
#include "search/zip_entries.h"

#include <cstdint>
#include <vector>

namespace tandrel {
namespace {

// An Office document is held to the limit of a text file.
static_assert(MAX_ARCHIVE_DECOMPRESSED_BYTES == std::uint64_t(MAX_TEXT_SEARCH_BYTES));

std::vector<std::uint64_t> chosen_entries(const ZipEntries& archive, const std::string& extension) {
  std::vector<std::uint64_t> indices;
  auto add_exact = [&](const char* name) {
    if (const auto index = archive.find(name)) indices.push_back(*index);
  };
  if (extension == ".docx") {
    add_exact("word/document.xml");
  } else if (extension == ".xlsx") {
    add_exact("xl/sharedStrings.xml");
  } else {
    const std::string_view prefix = "ppt/slides/slide";
    for (std::uint64_t i = 0; i < archive.count(); ++i) {
      if (archive.name(i).substr(0, prefix.size()) == prefix) indices.push_back(i);
    }
  }
  return indices;
}

}  // namespace

unsigned LenientUtf8Decoder::decode(std::string_view chunk, std::string& out) {
  std::string_view rest = chunk;
  if (!pending_.empty()) {
    joined_.assign(pending_);
    joined_.append(chunk);
    pending_.clear();
    rest = joined_;
  }
  unsigned flags = 0;
  while (!rest.empty()) {
    const Utf8Scan scan = scan_utf8(rest.data(), rest.size());
    out.append(rest.substr(0, scan.valid));
    flags |= scan.flags;
    rest.remove_prefix(scan.valid);
    if (rest.empty()) break;
    if (scan.cut) {
      pending_.assign(rest);
      break;
    }
    // Dropping one byte at a time drops exactly the invalid sequence: its continuation bytes
    // are invalid on their own and go the same way.
    rest.remove_prefix(1);
  }
  return flags;
}

bool office_document_contains(const std::string& path, const std::string& extension,
                              const std::string& keyword_lower,
                              std::uint64_t decompressed_budget) {
  ZipEntries archive(path, decompressed_budget);
  if (!archive.is_open()) return false;
  std::string decoded;
  KeywordSearch search(keyword_lower);
  for (const std::uint64_t index : chosen_entries(archive, extension)) {
    search.reset();
    LenientUtf8Decoder decoder;
    bool found = false;
    const auto result = archive.read(index, [&](std::string_view chunk) {
      decoded.clear();
      const unsigned flags = decoder.decode(chunk, decoded);
      found = search.feed(decoded.data(), decoded.size(), flags);
      return !found;
    });
    if (found) return true;
    if (result == ZipEntries::Read::Failed) return false;
  }
  return false;
}

}  // namespace tandrel
