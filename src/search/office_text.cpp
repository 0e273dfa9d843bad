#include "search/office_text.h"

#include "search/keyword_prefilter.h"
#include "search/keyword_search.h"
#include "search/text_cascade.h"
#include "search/utf8_scan.h"
#include "search/zip_entries.h"

#include <cstdint>
#include <memory>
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

// The UTF-8 prefilter of the keyword this thread searches for; built again only when it changes.
const KeywordPrefilter& utf8_prefilter_for(const std::string& keyword_lower) {
  thread_local std::string keyword;
  thread_local std::unique_ptr<KeywordPrefilter> prefilter;
  if (!prefilter || keyword != keyword_lower) {
    prefilter = std::make_unique<KeywordPrefilter>(keyword_lower, KeywordPrefilter::Decodings::Utf8);
    keyword = keyword_lower;
  }
  return *prefilter;
}

// The full reading of one entry's bytes as they come, piece by piece: decoded leniently,
// lower-cased as the keyword needs, searched across the pieces' seams.
class EntryReading {
 public:
  explicit EntryReading(KeywordSearch& search) : search_(search) { search_.reset(); }
  // True once the keyword has occurred.
  bool take(std::string_view piece) {
    decoded_.clear();
    const unsigned flags = decoder_.decode(piece, decoded_);
    return search_.feed(decoded_.data(), decoded_.size(), flags);
  }

 private:
  KeywordSearch& search_;
  LenientUtf8Decoder decoder_;
  std::string decoded_;
};

// Whether an entry inflated whole can hold the keyword. Valid UTF-8 reaches the search as it is,
// so there no form of the keyword means no match; other bytes are read in full, in the pieces
// that ZipEntries::read() would hand on, so that the answer is the same as when streaming.
bool whole_entry_contains(std::string_view bytes, const KeywordPrefilter& prefilter,
                          KeywordSearch& search) {
  if (!prefilter.may_contain(bytes)) {
    const Utf8Scan scan = scan_utf8(bytes.data(), bytes.size());
    if (scan.valid == bytes.size()) return false;
  }
  EntryReading reading(search);
  for (std::size_t at = 0; at < bytes.size(); at += ZipEntries::CHUNK_BYTES) {
    if (reading.take(bytes.substr(at, ZipEntries::CHUNK_BYTES))) return true;
  }
  return false;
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
  const KeywordPrefilter& prefilter = utf8_prefilter_for(keyword_lower);
  KeywordSearch search(keyword_lower);
  std::string inflated;
  for (const std::uint64_t index : chosen_entries(archive, extension)) {
    if (const auto whole = archive.inflate_whole(index, inflated)) {
      if (whole_entry_contains(*whole, prefilter, search)) return true;
      continue;
    }
    EntryReading reading(search);
    bool found = false;
    const auto result = archive.read(index, [&](std::string_view chunk) {
      found = reading.take(chunk);
      return !found;
    });
    if (found) return true;
    if (result == ZipEntries::Read::Failed) return false;
  }
  return false;
}

}  // namespace tandrel
