#pragma once
// Finds a lower-cased keyword in a text that arrives in pieces not yet lower-cased, and
// lower-cases only as much as the keyword needs: nothing for a keyword without cased letters,
// the ASCII letters (in place) for an ASCII keyword, everything for any other keyword. The
// answer is always that of lower-casing each piece whole (Unicode's full mapping) and searching
// the joined pieces. One object per stream; not shared between threads.

#include "search/keyword_stream.h"

#include <cstddef>
#include <string>

namespace tandrel {

class KeywordSearch final {
 public:
  explicit KeywordSearch(std::string keyword_lower);
  KeywordSearch(const KeywordSearch&) = delete;
  KeywordSearch& operator=(const KeywordSearch&) = delete;

  // `piece` holds whole UTF-8 characters and may be lower-cased in place; `flags` are its TEXT_
  // flags (search/utf8_scan.h). True when the keyword has occurred.
  bool feed(char* piece, std::size_t size, unsigned flags);

  // Forgets the carried end of the last piece: a new stream begins.
  void reset() { stream_.reset(); }

  // True when ASCII lower-casing is all that the keyword needs of most text: a decoder may do it
  // on the way and say so with TEXT_ASCII_LOWERED.
  bool takes_ascii_lowered() const { return mode_ == Mode::Ascii; }

  // True when the keyword needs full lower-casing, which maps a capital sigma by the letters
  // around it: a caller with lines should then feed whole lines.
  bool lowers_by_line() const { return mode_ == Mode::Full; }

 private:
  enum class Mode { Caseless, Ascii, Full };
  static Mode mode_for(const std::string& keyword_lower);
  const char* lower_fully(const char* piece, std::size_t size);

  Mode mode_;
  KeywordStream stream_;
  std::string lowered_;
};

// Sets the ASCII capitals of `text` to small letters; other bytes stay as they are.
void lower_ascii_in_place(char* text, std::size_t size);

}  // namespace tandrel
