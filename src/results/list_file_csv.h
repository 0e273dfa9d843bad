#pragma once
// The CSV form of list files. Fields are separated by commas; a field that holds a comma, a
// double quote, a CR or an LF is enclosed in double quotes with every inner quote doubled, all
// others are bare. Written records end with CR LF; read records may end with LF, CR LF or CR, and
// a quoted field may run across lines. Widget-free; any thread, one reader per thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

// Appends `field` to `out`, quoted only when it must be.
void append_csv_field(std::string& out, std::string_view field);

// Reads records from a buffer the caller owns. Quoted fields are unescaped in place (a doubled
// quote becomes one, which only ever shortens the text), so every field is a view into the buffer
// and stays valid as long as the buffer does; the buffer must not be read as CSV again.
//
// Bare fields are taken as they stand, a double quote inside them included. A quoted field must
// be followed by a comma, a line end or the end of the text, and must be closed before the text
// ends; anything else is a syntax failure.
class CsvReader final {
 public:
  CsvReader(char* data, std::size_t size) : data_(data), size_(size) {}

  enum class Status { Record, End, Error };

  // The next record's fields; an empty line gives a record without fields. With `max_fields`,
  // only that many fields are kept: with `skip_rest` the rest of the record is still read (and
  // checked) and the next call reads the next record, otherwise reading stops there and the rest
  // of the text is left unread (no further call is then meaningful). On Error, error() says why
  // and record_line() where.
  Status next(std::vector<std::string_view>& fields, std::size_t max_fields = SIZE_MAX_FIELDS,
              bool skip_rest = false);

  // Japanese description of the syntax failure.
  const std::string& error() const { return error_; }
  // 1-based line on which the last record read (or the failed one) began.
  std::size_t record_line() const { return record_line_; }

  static constexpr std::size_t SIZE_MAX_FIELDS = static_cast<std::size_t>(-1);

 private:
  // Consumes one line end at pos_ (CR LF, LF or CR) and counts it.
  void skip_line_end();
  bool at_line_end() const { return pos_ < size_ && (data_[pos_] == '\r' || data_[pos_] == '\n'); }
  Status fail(std::string why);

  char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t record_line_ = 1;
  std::string error_;
};

}  // namespace tandrel
