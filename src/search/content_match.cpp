#include "search/content_match.h"

#include "core/path_names.h"

#include "search/keyword_prefilter.h"
#include "search/office_text.h"
#include "search/picture_file.h"
#include "search/picture_text.h"
#include "search/regular_file.h"
#include "search/text_cascade.h"
#include "search/text_case.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace tandrel {
namespace {

// Files up to this size are read once into memory and searched there by every encoding; larger
// ones are read in blocks (the memory of a worker stays bounded).
constexpr std::size_t WHOLE_READ_BYTES = std::size_t(8) << 20;

// Up to `size` bytes from the current offset; fewer only at the end of the file; -1 on error.
ssize_t read_fully(int fd, char* into, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n = read(fd, into + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    total += std::size_t(n);
  }
  return ssize_t(total);
}

// One worker's reusable room for a whole file: a fresh buffer per file costs page faults.
struct WholeFileBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  char* reserve(std::size_t size) {
    if (size > capacity) {
      bytes.reset(new char[size]);
      capacity = size;
    }
    return bytes.get();
  }
};

// The prefilter of the keyword this thread searches for; built again only when it changes.
const KeywordPrefilter& prefilter_for(const std::string& keyword_lower) {
  thread_local std::string keyword;
  thread_local std::unique_ptr<KeywordPrefilter> prefilter;
  if (!prefilter || keyword != keyword_lower) {
    prefilter = std::make_unique<KeywordPrefilter>(keyword_lower);
    keyword = keyword_lower;
  }
  return *prefilter;
}

bool pictures_words_contain(std::string_view bytes, const std::string& keyword_lower) {
  if (picture_format(bytes) == PictureFormat::None) return false;
  return picture_text_contains(read_picture_text(bytes), keyword_lower);
}

// A file too large to be read whole: its picture metadata from its start, the prefilter over
// its blocks, and the cascade over the descriptor only when the prefilter lets it through.
bool large_file_contains(int fd, std::size_t size, const std::string& keyword_lower,
                         const KeywordPrefilter& prefilter) {
  constexpr std::size_t BLOCK = std::size_t(1) << 20;
  char start[16];
  const ssize_t start_size = read_fully(fd, start, sizeof start);
  if (start_size < 0) return false;
  if (picture_format(std::string_view(start, std::size_t(start_size))) != PictureFormat::None) {
    std::string head(std::min(size, MAX_PICTURE_FILE_READ_BYTES), '\0');
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    const ssize_t n = read_fully(fd, head.data(), head.size());
    if (n < 0) return false;
    head.resize(std::size_t(n));
    if (pictures_words_contain(head, keyword_lower)) return true;
  }
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  const std::size_t overlap = prefilter.overlap_bytes();
  std::unique_ptr<char[]> block(new char[overlap + BLOCK]);
  std::size_t carried = 0;
  bool passed = false;
  while (!passed) {
    const ssize_t n = read_fully(fd, block.get() + carried, BLOCK);
    if (n < 0) return false;
    const std::size_t filled = carried + std::size_t(n);
    passed = prefilter.may_contain(std::string_view(block.get(), filled));
    if (std::size_t(n) < BLOCK) break;
    carried = std::min(overlap, filled);
    std::memmove(block.get(), block.get() + filled - carried, carried);
  }
  return passed && text_file_contains(fd, keyword_lower);
}

bool file_contains(const std::string& path, const std::string& keyword_lower) {
  struct stat status;
  FileDescriptor fd = open_regular_file(path, &status);
  if (!fd) return false;
  if (status.st_size > MAX_TEXT_SEARCH_BYTES) return false;
  const KeywordPrefilter& prefilter = prefilter_for(keyword_lower);
  const std::size_t size = std::size_t(status.st_size);
  if (size >= WHOLE_READ_BYTES) return large_file_contains(fd.get(), size, keyword_lower, prefilter);
  // One byte more than the file had: a file that grew since is read in blocks instead.
  thread_local WholeFileBuffer buffer;
  char* const bytes = buffer.reserve(size + 1);
  const ssize_t n = read_fully(fd.get(), bytes, size + 1);
  if (n < 0) return false;
  if (std::size_t(n) > size) {
    if (lseek(fd.get(), 0, SEEK_SET) != 0) return false;
    return large_file_contains(fd.get(), size, keyword_lower, prefilter);
  }
  const std::string_view whole(bytes, std::size_t(n));
  if (pictures_words_contain(whole, keyword_lower)) return true;
  if (!prefilter.may_contain(whole)) return false;
  return text_contains(whole, keyword_lower);
}

}  // namespace

bool check_content_match(const std::string& filepath, const std::string& keyword) {
  if (keyword.empty()) return true;
  try {
    const std::string ext = file_extension(filepath);
    const std::string keyword_lower = to_lower_utf8(keyword);
    if (ext == ".docx" || ext == ".xlsx" || ext == ".pptx") {
      return office_document_contains(filepath, ext, keyword_lower);
    }
    return file_contains(filepath, keyword_lower);
  } catch (...) {
    return false;
  }
}

}  // namespace tandrel
