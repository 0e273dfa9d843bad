#include "search/keyword_stream.h"

#include <algorithm>
#include <cstring>

namespace tandrel {

size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

KeywordStream::KeywordStream(std::string keyword_lower)
    : keyword_(std::move(keyword_lower)), carry_chars_(0) {
  const size_t length = utf8_length(keyword_);
  carry_chars_ = length > 1 ? length - 1 : 0;
}

namespace {

bool contains(std::string_view text, std::string_view keyword) {
  return text.size() >= keyword.size() &&
         memmem(text.data(), text.size(), keyword.data(), keyword.size()) != nullptr;
}

// Start of the last `count` characters of a UTF-8 text (0 when it has fewer).
size_t last_chars_start(std::string_view text, size_t count) {
  size_t start = text.size();
  size_t chars = 0;
  while (start > 0 && chars < count) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    ++chars;
  }
  return start;
}

}  // namespace

bool KeywordStream::feed(std::string_view piece) {
  if (keyword_.empty()) return true;
  if (carry_chars_ == 0) return contains(piece, keyword_);
  // Only a match that starts in the tail needs the two joined, and it ends within the first
  // keyword-length bytes of the piece.
  if (!tail_.empty()) {
    joined_.assign(tail_);
    joined_.append(piece.substr(0, std::min(piece.size(), keyword_.size() - 1)));
    if (contains(joined_, keyword_)) return true;
  }
  if (contains(piece, keyword_)) return true;
  if (utf8_length(piece.substr(0, std::min(piece.size(), carry_chars_ * 4))) >= carry_chars_ ||
      tail_.empty()) {
    tail_.assign(piece.substr(last_chars_start(piece, carry_chars_)));
  } else {
    joined_.assign(tail_);
    joined_.append(piece);
    tail_.assign(std::string_view(joined_).substr(last_chars_start(joined_, carry_chars_)));
  }
  return false;
}

}  // namespace tandrel
