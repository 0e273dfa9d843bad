#include "search/keyword_stream.h"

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

bool KeywordStream::feed(std::string_view piece) {
  if (keyword_.empty()) return true;
  std::string_view joined = piece;
  if (!tail_.empty()) {
    joined_.assign(tail_);
    joined_.append(piece);
    joined = joined_;
  }
  if (joined.size() >= keyword_.size() &&
      memmem(joined.data(), joined.size(), keyword_.data(), keyword_.size()) != nullptr) {
    return true;
  }
  if (carry_chars_ == 0) {
    tail_.clear();
    return false;
  }
  // Back up `carry_chars_` characters from the end.
  size_t start = joined.size();
  size_t chars = 0;
  while (start > 0 && chars < carry_chars_) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(joined[start]) & 0xC0) == 0x80) --start;
    ++chars;
  }
  std::string carried(joined.substr(start));
  tail_.swap(carried);
  return false;
}

}  // namespace tandrel
