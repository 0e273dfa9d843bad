#include "search/text_cascade.h"

#include "search/keyword_search.h"
#include "search/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace tandrel {
namespace {

constexpr size_t BLOCK_BYTES = TEXT_BLOCK_BYTES;
// Room before a block for the bytes of a character that the previous block cut off.
constexpr size_t CARRY_ROOM = 8;

// The start of a file that every encoding of the cascade must decode before the file is read
// in full: a wrong encoding nearly always fails within its first few hundred bytes.
constexpr size_t PROBE_BYTES = 65536;
// Longest start of a line kept back for the line's end (see LineFeeder).
constexpr size_t MAX_HELD_BYTES = 4 * BLOCK_BYTES;

// Reused by every pass on a thread: a fresh megabyte per pass costs page faults on every file.
struct PassBuffers {
  std::unique_ptr<char[]> input{new char[CARRY_ROOM + BLOCK_BYTES]};  // not zeroed: read into
  std::unique_ptr<char[]> probe{new char[PROBE_BYTES]};
  ScratchBuffer decoded;
  std::string held;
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
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    total += size_t(n);
  }
  return ssize_t(total);
}

const char* first_line_break(const char* text, size_t size) {
  const void* lf = std::memchr(text, '\n', size);
  const size_t before_lf = lf ? size_t(static_cast<const char*>(lf) - text) : size;
  const void* cr = std::memchr(text, '\r', before_lf);
  return static_cast<const char*>(cr ? cr : lf);
}

// Bytes up to and including the last line break; 0 when there is none.
size_t through_last_line_break(const char* text, size_t size) {
  for (size_t i = size; i > 0; --i) {
    if (text[i - 1] == '\n' || text[i - 1] == '\r') return i;
  }
  return 0;
}

// Hands text to the search whole lines at a time, for keywords whose lower-casing looks at the
// neighbours of a character in its line (a capital sigma's final form). The start of a line that
// a block cuts off is copied and waits for the line's end; a line longer than MAX_HELD_BYTES is
// searched in parts.
class LineFeeder {
 public:
  LineFeeder(KeywordSearch& search, std::string& held) : search_(search), held_(held) {
    held_.clear();
  }

  // True on a match. `at_end`: the text ends the file.
  bool feed(char* text, size_t size, unsigned flags, bool at_end) {
    if (!held_.empty()) {
      const char* line_end = first_line_break(text, size);
      const size_t take = line_end ? size_t(line_end - text) + 1 : size;
      held_.append(text, take);
      text += take;
      size -= take;
      if (line_end || at_end || held_.size() > MAX_HELD_BYTES) {
        if (search_.feed(held_.data(), held_.size(), flags)) return true;
        held_.clear();
      }
    }
    size_t whole = at_end ? size : through_last_line_break(text, size);
    if (whole == 0 && size > MAX_HELD_BYTES) whole = size;
    if (whole > 0 && search_.feed(text, whole, flags)) return true;
    held_.append(text + whole, size - whole);
    return false;
  }

 private:
  KeywordSearch& search_;
  std::string& held_;
};

enum class PassResult { Match, NoMatch, DecodeFailed };

// The file's bytes for a pass: the whole file in memory, or its descriptor for a large one.
class FileSource {
 public:
  explicit FileSource(std::string_view whole) : whole_(whole) {}
  explicit FileSource(int fd) : fd_(fd) {}

  bool rewind() {
    offset_ = 0;
    return fd_ < 0 || lseek(fd_, 0, SEEK_SET) == 0;
  }

  ssize_t read(char* into, size_t size) {
    if (fd_ >= 0) return read_block(fd_, into, size);
    const size_t n = std::min(size, whole_.size() - offset_);
    std::memcpy(into, whole_.data() + offset_, n);
    offset_ += n;
    return ssize_t(n);
  }

 private:
  std::string_view whole_;
  int fd_ = -1;
  size_t offset_ = 0;
};

PassResult search_pass(FileSource& source, TextEncoding encoding, KeywordSearch& search) {
  if (!source.rewind()) return PassResult::DecodeFailed;
  search.reset();
  PassBuffers& buffers = thread_buffers();
  LineFeeder lines(search, buffers.held);
  char* const block = buffers.input.get() + CARRY_ROOM;
  size_t carried = 0;
  while (true) {
    const ssize_t n = source.read(block, BLOCK_BYTES);
    if (n < 0) return PassResult::DecodeFailed;
    const bool at_end = size_t(n) < BLOCK_BYTES;
    char* const start = block - carried;
    const size_t size = carried + size_t(n);
    const DecodedText text =
        decode_block(encoding, start, size, buffers.decoded, search.takes_ascii_lowered());
    // The text before an undefined sequence in the same block is not searched: that block
    // shows the file is not in this encoding, and reading it so would find what the file
    // does not say (a CP932 file's ～ read as Shift_JIS's 〜).
    if (!text.valid) return PassResult::DecodeFailed;
    carried = size - text.consumed;
    // A character cut off by the end of the file is not text in this encoding.
    if (at_end && carried) return PassResult::DecodeFailed;
    const bool found = search.lowers_by_line()
                           ? lines.feed(text.data, text.size, text.flags, at_end)
                           : search.feed(text.data, text.size, text.flags);
    if (found) return PassResult::Match;
    if (at_end) return PassResult::NoMatch;
    std::memmove(block - carried, start + text.consumed, carried);
  }
}

// The cascade over a file whose start is `probe` (all of it when shorter than PROBE_BYTES).
bool cascade_contains(FileSource& source, std::string_view probe_bytes,
                      const std::string& keyword_lower) {
  // Lines carry no line break, so such a keyword is never inside one.
  if (keyword_lower.find_first_of("\r\n") != std::string::npos) return false;
  PassBuffers& buffers = thread_buffers();
  const size_t probe_size = std::min(probe_bytes.size(), PROBE_BYTES);
  std::memcpy(buffers.probe.get(), probe_bytes.data(), probe_size);
  const bool probe_is_file = probe_size < PROBE_BYTES;
  KeywordSearch search(keyword_lower);
  for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::ShiftJis,
                                      TextEncoding::Cp932, TextEncoding::EucJp,
                                      TextEncoding::Latin1}) {
    // A pass would fail in its first block, before searching anything: the same answer
    // without reading a megabyte again.
    const DecodedText start =
        decode_block(encoding, buffers.probe.get(), probe_size, buffers.decoded);
    if (!start.valid || (probe_is_file && start.consumed != probe_size)) continue;
    switch (search_pass(source, encoding, search)) {
      case PassResult::Match: return true;
      case PassResult::NoMatch: return false;
      case PassResult::DecodeFailed: break;
    }
  }
  return false;
}

}  // namespace

bool text_contains(std::string_view whole_file, const std::string& keyword_lower) {
  FileSource source(whole_file);
  return cascade_contains(source, whole_file.substr(0, PROBE_BYTES), keyword_lower);
}

bool text_file_contains(int fd, const std::string& keyword_lower) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  PassBuffers& buffers = thread_buffers();
  const ssize_t probe_size = read_block(fd, buffers.probe.get(), PROBE_BYTES);
  if (probe_size < 0) return false;
  const std::string probe(buffers.probe.get(), size_t(probe_size));
  FileSource source(fd);
  return cascade_contains(source, probe, keyword_lower);
}

bool text_file_contains(const std::string& path, const std::string& keyword_lower) {
  struct stat status;
  FileDescriptor fd = open_regular_file(path, &status);
  if (!fd) return false;
  if (status.st_size > MAX_TEXT_SEARCH_BYTES) return false;
  return text_file_contains(fd.get(), keyword_lower);
}

}  // namespace tandrel
