#include "search/text_cascade.h"

#include "search/keyword_stream.h"
#include "search/regular_file.h"
#include "search/text_case.h"

#include <cstring>
#include <vector>

#include <unistd.h>

namespace tandrel {
namespace {

constexpr size_t BLOCK_BYTES = TEXT_BLOCK_BYTES;
// Room before a block for the bytes of a character that the previous block cut off.
constexpr size_t CARRY_ROOM = 8;

// Reused by every pass on a thread: a fresh megabyte per pass costs page faults on every file.
struct PassBuffers {
  std::vector<char> input = std::vector<char>(CARRY_ROOM + BLOCK_BYTES);
  std::vector<char> decoded;
  std::string lowered;
};

PassBuffers& thread_buffers() {
  thread_local PassBuffers buffers;
  return buffers;
}

// Fills `into` up to `size` bytes; fewer only at the end of the file. -1 on a read error.
ssize_t read_block(int fd, char* into, size_t size) {
  size_t total = 0;
  while (total < size) {
    const ssize_t n = read(fd, into + total, size - total);
    if (n < 0) return -1;
    if (n == 0) break;
    total += size_t(n);
  }
  return ssize_t(total);
}

enum class PassResult { Match, NoMatch, DecodeFailed };

PassResult search_pass(int fd, TextEncoding encoding, const std::string& keyword_lower) {
  if (lseek(fd, 0, SEEK_SET) != 0) return PassResult::DecodeFailed;
  PassBuffers& buffers = thread_buffers();
  KeywordStream stream(keyword_lower);
  char* const block = buffers.input.data() + CARRY_ROOM;
  size_t carried = 0;
  while (true) {
    const ssize_t n = read_block(fd, block, BLOCK_BYTES);
    if (n < 0) return PassResult::DecodeFailed;
    const bool at_end = size_t(n) < BLOCK_BYTES;
    char* const start = block - carried;
    const size_t size = carried + size_t(n);
    const DecodedText text = decode_block(encoding, start, size, buffers.decoded);
    // The text before an undefined sequence in the same block is not searched: that block
    // shows the file is not in this encoding, and reading it so would find what the file
    // does not say (a CP932 file's ～ read as Shift_JIS's 〜).
    if (!text.valid) return PassResult::DecodeFailed;
    buffers.lowered.clear();
    append_lower_utf8(std::string_view(text.data, text.size), buffers.lowered);
    if (stream.feed(buffers.lowered)) return PassResult::Match;
    carried = size - text.consumed;
    // A character cut off by the end of the file is not text in this encoding.
    if (at_end) return carried ? PassResult::DecodeFailed : PassResult::NoMatch;
    std::memmove(block - carried, start + text.consumed, carried);
  }
}

}  // namespace

bool text_file_contains(const std::string& path, const std::string& keyword_lower) {
  struct stat status;
  FileDescriptor fd = open_regular_file(path, &status);
  if (!fd) return false;
  if (status.st_size > MAX_TEXT_SEARCH_BYTES) return false;
  // Lines carry no line break, so such a keyword is never inside one.
  if (keyword_lower.find_first_of("\r\n") != std::string::npos) return false;
  for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::ShiftJis,
                                      TextEncoding::Cp932, TextEncoding::EucJp,
                                      TextEncoding::Latin1}) {
    switch (search_pass(fd.get(), encoding, keyword_lower)) {
      case PassResult::Match: return true;
      case PassResult::NoMatch: return false;
      case PassResult::DecodeFailed: break;
    }
  }
  return false;
}

}  // namespace tandrel
