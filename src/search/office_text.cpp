#include "search/office_text.h"

#include "search/keyword_stream.h"
#include "search/regular_file.h"
#include "search/text_case.h"

#include <zip.h>

#include <memory>
#include <vector>

namespace tandrel {
namespace {

constexpr size_t CHUNK_BYTES = 65536;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

Archive open_archive(const std::string& path) {
  FileDescriptor fd = open_regular_file(path);
  if (!fd) return nullptr;
  int error = 0;
  zip_t* archive = zip_fdopen(fd.get(), ZIP_RDONLY, &error);
  if (!archive) return nullptr;
  fd.release();  // the archive owns the descriptor now
  return Archive(archive);
}

std::vector<zip_uint64_t> chosen_entries(zip_t* archive, const std::string& extension) {
  std::vector<zip_uint64_t> indices;
  auto add_exact = [&](const char* name) {
    const zip_int64_t index = zip_name_locate(archive, name, ZIP_FL_ENC_RAW);
    if (index >= 0) indices.push_back(zip_uint64_t(index));
  };
  if (extension == ".docx") {
    add_exact("word/document.xml");
  } else if (extension == ".xlsx") {
    add_exact("xl/sharedStrings.xml");
  } else {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const std::string_view prefix = "ppt/slides/slide";
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
      if (name && std::string_view(name).substr(0, prefix.size()) == prefix) {
        indices.push_back(zip_uint64_t(i));
      }
    }
  }
  return indices;
}

enum class EntryResult { Match, NoMatch, Failed };

EntryResult search_entry(zip_t* archive, zip_uint64_t index, const std::string& keyword_lower) {
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return EntryResult::Failed;
  KeywordStream stream(keyword_lower);
  LenientUtf8Decoder decoder;
  std::vector<char> chunk(CHUNK_BYTES);
  std::string decoded;
  std::string lowered;
  while (true) {
    const zip_int64_t n = zip_fread(entry.get(), chunk.data(), chunk.size());
    if (n < 0) return EntryResult::Failed;
    if (n == 0) return EntryResult::NoMatch;
    decoded.clear();
    decoder.decode(std::string_view(chunk.data(), size_t(n)), decoded);
    lowered.clear();
    append_lower_utf8(decoded, lowered);
    if (stream.feed(lowered)) return EntryResult::Match;
  }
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
                              const std::string& keyword_lower) {
  Archive archive = open_archive(path);
  if (!archive) return false;
  for (const zip_uint64_t index : chosen_entries(archive.get(), extension)) {
    switch (search_entry(archive.get(), index, keyword_lower)) {
      case EntryResult::Match: return true;
      case EntryResult::Failed: return false;
      case EntryResult::NoMatch: break;
    }
  }
  return false;
}

}  // namespace tandrel
