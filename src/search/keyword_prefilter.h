#pragma once
// A byte-level test that lets the content matcher skip the text cascade for most files without
// the keyword: the forms the keyword takes in the bytes of each encoding of the cascade, built
// from the cascade's own decoders and its lower-casing. If none of them occurs in a file, no
// encoding can find the keyword there; the converse does not hold, so a file that passes still
// goes through the cascade. Immutable after construction; shared freely between threads.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class KeywordPrefilter final {
 public:
  // Which decodings the forms are made for: every encoding of the text cascade, or UTF-8 only
  // (the XML of Office documents, read as UTF-8 and nothing else).
  enum class Decodings { Cascade, Utf8 };

  // `keyword_lower` as the matcher searches it (lower-cased UTF-8).
  explicit KeywordPrefilter(const std::string& keyword_lower,
                            Decodings decodings = Decodings::Cascade);

  // False only when no encoding of the cascade can find the keyword in `bytes`. Bytes given in
  // parts must overlap by overlap_bytes().
  bool may_contain(std::string_view bytes) const;

  std::size_t overlap_bytes() const { return overlap_; }

 private:
  // One byte form: a sequence of byte classes (the bytes allowed at each place).
  struct Needle {
    std::vector<std::array<bool, 256>> classes;
    // Two places checked sixteen at a time, and their bytes (at most MAX_PROBE_BYTES each).
    std::size_t first = 0, second = 0;
    std::vector<unsigned char> first_bytes, second_bytes;
  };
  bool needle_occurs(const Needle& needle, std::string_view bytes) const;

  std::vector<Needle> needles_;
  bool always_ = false;  // no usable form: every file passes
  std::size_t overlap_ = 0;
};

}  // namespace tandrel
