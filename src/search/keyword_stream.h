#pragma once
// Finds a lower-cased keyword in a text that arrives in pieces, carrying just enough of each
// piece's end to catch a keyword cut by a piece boundary.

#include <string>
#include <string_view>

namespace tandrel {

class KeywordStream {
 public:
  explicit KeywordStream(std::string keyword_lower);

  // `lowered_piece` must be lower-cased, whole UTF-8 characters. Returns true on a match.
  bool feed(std::string_view lowered_piece);

  // Forgets the carried tail (a new stream begins).
  void reset() { tail_.clear(); }

 private:
  std::string keyword_;
  size_t carry_chars_;  // keyword length in characters, minus one
  std::string tail_;
  std::string joined_;
};

// Number of code points of a UTF-8 text.
size_t utf8_length(std::string_view text);

}  // namespace tandrel
