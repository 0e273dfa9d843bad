#include "search/office_text.h"

#include "search/keyword_stream.h"
#include "search/text_cascade.h"
#include "search/text_case.h"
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

void LenientUtf8Decoder::decode(std::string_view chunk, std::string& out) {
  std::string joined;
  std::string_view rest = chunk;
  if (!pending_.empty()) {
    joined = pending_ + std::string(chunk);
    pending_.clear();
    rest = joined;
  }
  while (!rest.empty()) {
    bool incomplete = false;
    const size_t valid = valid_utf8_prefix(rest, &incomplete);
    out.append(rest.substr(0, valid));
    rest.remove_prefix(valid);
    if (rest.empty()) break;
    if (incomplete) {
      pending_.assign(rest);
      break;
    }
    // Dropping one byte at a time drops exactly the invalid sequence: its continuation bytes
    // are invalid on their own and go the same way.
    rest.remove_prefix(1);
  }
}

bool office_document_contains(const std::string& path, const std::string& extension,
                              const std::string& keyword_lower,
                              std::uint64_t decompressed_budget) {
  ZipEntries archive(path, decompressed_budget);
  if (!archive.is_open()) return false;
  std::string decoded;
  std::string lowered;
  for (const std::uint64_t index : chosen_entries(archive, extension)) {
    KeywordStream stream(keyword_lower);
    LenientUtf8Decoder decoder;
    bool found = false;
    const auto result = archive.read(index, [&](std::string_view chunk) {
      decoded.clear();
      decoder.decode(chunk, decoded);
      lowered.clear();
      append_lower_utf8(decoded, lowered);
      found = stream.feed(lowered);
      return !found;
    });
    if (found) return true;
    if (result == ZipEntries::Read::Failed) return false;
  }
  return false;
}

}  // namespace tandrel
