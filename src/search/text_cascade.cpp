#include "search/text_cascade.h"

#include "search/keyword_stream.h"
#include "search/regular_file.h"
#include "search/text_case.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace tandrel {
namespace {

constexpr size_t BLOCK_BYTES = 1 << 20;

// Turns blocks of one encoding into UTF-8, strictly. One instance per pass over a file.
class StrictDecoder {
 public:
  virtual ~StrictDecoder() = default;
  // Appends the text of the complete characters in `block` to `utf8`; false on an invalid
  // sequence. `last` marks the final block, where a cut-off character is invalid too.
  virtual bool decode(std::string_view block, bool last, std::string& utf8) = 0;

  // The same as a view, which may point into `block` (valid until the next call); `ok` is false
  // on an invalid sequence, the view then holds the text before it.
  virtual std::string_view decode_view(std::string_view block, bool last, bool& ok) {
    buffer_.clear();
    ok = decode(block, last, buffer_);
    return buffer_;
  }

 protected:
  std::string buffer_;
};

class Utf8Decoder final : public StrictDecoder {
 public:
  std::string_view decode_view(std::string_view block, bool last, bool& ok) override {
    if (!pending_.empty()) return StrictDecoder::decode_view(block, last, ok);
    bool incomplete = false;
    const size_t valid = valid_utf8_prefix(block, &incomplete);
    ok = valid == block.size() || (incomplete && !last);
    if (ok && valid != block.size()) pending_.assign(block.substr(valid));
    return block.substr(0, valid);
  }

  bool decode(std::string_view block, bool last, std::string& utf8) override {
    std::string joined;
    if (!pending_.empty()) {
      joined = pending_ + std::string(block);
      pending_.clear();
      block = joined;
    }
    bool incomplete = false;
    const size_t valid = valid_utf8_prefix(block, &incomplete);
    utf8.append(block.substr(0, valid));
    if (valid == block.size()) return true;
    if (!incomplete || last) return false;
    pending_.assign(block.substr(valid));
    return true;
  }

 private:
  std::string pending_;
};

class Latin1Decoder final : public StrictDecoder {
 public:
  bool decode(std::string_view block, bool, std::string& utf8) override {
    for (unsigned char c : block) {
      if (c < 0x80) {
        utf8.push_back(char(c));
      } else {
        utf8.push_back(char(0xC0 | (c >> 6)));
        utf8.push_back(char(0x80 | (c & 0x3F)));
      }
    }
    return true;
  }
};

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// ICU's converters with the stop callback: any unmappable or illegal sequence fails.
class IcuDecoder : public StrictDecoder {
 public:
  explicit IcuDecoder(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    converter_.reset(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
      converter_.reset();
      return;
    }
    ucnv_setToUCallBack(converter_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  }

  bool decode(std::string_view block, bool last, std::string& utf8) override {
    if (!converter_) return false;
    const char* source = block.data();
    const char* source_end = source + block.size();
    if (units_.size() < block.size() + 64) units_.resize(block.size() + 64);
    while (true) {
      UChar* target = units_.data() + carried_units_;
      UChar* target_begin = units_.data();
      UChar* target_end = units_.data() + units_.size();
      UErrorCode status = U_ZERO_ERROR;
      ucnv_toUnicode(converter_.get(), &target, target_end, &source, source_end, nullptr,
                     last ? true : false, &status);
      if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
      size_t produced = size_t(target - target_begin);
      // A high surrogate at the end waits for its partner.
      carried_units_ = 0;
      if (!last && produced > 0 && U16_IS_LEAD(units_[produced - 1])) {
        --produced;
        carried_units_ = 1;
      }
      if (!append_utf8(target_begin, produced, utf8)) return false;
      if (carried_units_) units_[0] = units_[produced];
      if (status != U_BUFFER_OVERFLOW_ERROR) return true;
    }
  }

 private:
  bool append_utf8(const UChar* units, size_t count, std::string& utf8) {
    if (count == 0) return true;
    if (scratch_.size() < count * 3) scratch_.resize(count * 3);
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(scratch_.data(), int32_t(scratch_.size()), &written, units, int32_t(count),
                &status);
    if (U_FAILURE(status)) return false;
    utf8.append(scratch_.data(), size_t(written));
    return true;
  }

  std::unique_ptr<UConverter, ConverterCloser> converter_;
  std::vector<UChar> units_;
  std::vector<char> scratch_;
  size_t carried_units_ = 0;
};

// Strict Shift_JIS: ICU's converter is Microsoft's CP932, so the CP932-only lead bytes (NEC and
// IBM extensions, user-defined area) and single bytes are rejected before decoding.
class ShiftJisDecoder final : public IcuDecoder {
 public:
  ShiftJisDecoder() : IcuDecoder("ibm-943_P15A-2003") {}

  bool decode(std::string_view block, bool last, std::string& utf8) override {
    for (unsigned char c : block) {
      if (expect_trail_) {
        expect_trail_ = false;
        continue;
      }
      if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
      if (c == 0x80 || c == 0xA0 || c >= 0xFD) return false;
      if ((c >= 0x85 && c <= 0x87) || (c >= 0xEB && c <= 0xFC)) return false;
      expect_trail_ = true;
    }
    return IcuDecoder::decode(block, last, utf8);
  }

 private:
  bool expect_trail_ = false;
};

std::unique_ptr<StrictDecoder> make_decoder(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return std::make_unique<Utf8Decoder>();
    case TextEncoding::ShiftJis: return std::make_unique<ShiftJisDecoder>();
    case TextEncoding::Cp932: return std::make_unique<IcuDecoder>("ibm-943_P15A-2003");
    case TextEncoding::EucJp: return std::make_unique<IcuDecoder>("EUC-JP");
    case TextEncoding::Latin1: return std::make_unique<Latin1Decoder>();
  }
  return nullptr;
}

enum class PassResult { Match, NoMatch, DecodeFailed };

PassResult search_pass(int fd, TextEncoding encoding, const std::string& keyword_lower) {
  if (lseek(fd, 0, SEEK_SET) != 0) return PassResult::DecodeFailed;
  auto decoder = make_decoder(encoding);
  KeywordStream stream(keyword_lower);
  // Reused across files: a fresh megabyte per pass costs page faults on every file.
  thread_local std::vector<char> block(BLOCK_BYTES);
  thread_local std::vector<char> next(BLOCK_BYTES);
  thread_local std::string lowered;
  bool pending_block = false;
  ssize_t held = 0;
  // Reads one block ahead so the decoder knows which block is the last.
  auto read_block = [&](char* into) -> ssize_t {
    ssize_t total = 0;
    while (size_t(total) < BLOCK_BYTES) {
      const ssize_t n = read(fd, into + total, BLOCK_BYTES - size_t(total));
      if (n < 0) return -1;
      if (n == 0) break;
      total += n;
    }
    return total;
  };
  held = read_block(block.data());
  if (held < 0) return PassResult::DecodeFailed;
  pending_block = true;
  while (pending_block) {
    const ssize_t next_size = held == ssize_t(BLOCK_BYTES) ? read_block(next.data()) : 0;
    if (next_size < 0) return PassResult::DecodeFailed;
    const bool last = next_size == 0;
    bool ok = false;
    const std::string_view decoded =
        decoder->decode_view(std::string_view(block.data(), size_t(held)), last, ok);
    lowered.clear();
    append_lower_utf8(decoded, lowered);
    if (stream.feed(lowered)) return PassResult::Match;
    if (!ok) return PassResult::DecodeFailed;
    if (last) break;
    block.swap(next);
    held = next_size;
  }
  return PassResult::NoMatch;
}

}  // namespace

bool decode_strict(const std::string& bytes, TextEncoding encoding, std::string& utf8) {
  auto decoder = make_decoder(encoding);
  return decoder->decode(bytes, true, utf8);
}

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
