/*
 * Writes and reads the CSV records of list files. append_csv_field quotes a field only when it
 * must. CsvReader::next walks the caller's buffer from pos_, keeping fields as views and
 * unescaping quoted ones in place. It counts every line end in line_, so errors and record_line()
 * name the right line. fail() moves pos_ to the end, so every later call returns End.
 */
#include "results/list_file_csv.h"

#include <cstring>

namespace tandrel {
namespace {

bool needs_quotes(std::string_view field) {
  for (const char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

void append_csv_field(std::string& out, std::string_view field) {
  if (!needs_quotes(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  // Example: the field a"b is written as "a""b", since the loop copies up to and including each
  // quote, then adds a second one.
  for (;;) {
    const std::size_t quote = field.find('"');
    if (quote == std::string_view::npos) break;
    out.append(field.substr(0, quote + 1));
    out.push_back('"');
    field.remove_prefix(quote + 1);
  }
  out.append(field);
  out.push_back('"');
}

void CsvReader::skip_line_end() {
  // pos_ must already be on a CR or LF; a CR LF pair counts as one line.
  if (data_[pos_] == '\r' && pos_ + 1 < size_ && data_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
  ++line_;
}

CsvReader::Status CsvReader::fail(std::string why) {
  error_ = std::move(why);
  pos_ = size_;
  return Status::Error;
}

CsvReader::Status CsvReader::next(std::vector<std::string_view>& fields, std::size_t max_fields,
                                  bool skip_rest) {
  fields.clear();
  if (pos_ >= size_) return Status::End;
  // Set before any field is read, so an error inside a quoted field that spans lines still points
  // at the line where the record began.
  record_line_ = line_;
  if (at_line_end()) {
    skip_line_end();
    return Status::Record;
  }
  for (;;) {
    // At the start of a field; after a final comma the text may already have ended.
    if (pos_ < size_ && data_[pos_] == '"') {
      const std::size_t opening_line = line_;
      const std::size_t begin = ++pos_;
      // write lags behind pos_ by one byte for each doubled quote seen so far, and the memmove
      // slides the following text down over that gap.
      std::size_t write = pos_;
      for (;;) {
        const void* found = std::memchr(data_ + pos_, '"', size_ - pos_);
        if (found == nullptr) {
          return fail(std::to_string(opening_line) + " 行目で始まる引用符が閉じられていません。");
        }
        const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
        for (std::size_t i = pos_; i < quote; ++i) {
          // A CR counts only when no LF follows it, so a CR LF inside quotes adds one line, not
          // two.
          if (data_[i] == '\n' || (data_[i] == '\r' && data_[i + 1] != '\n')) ++line_;
        }
        if (write != pos_) std::memmove(data_ + write, data_ + pos_, quote - pos_);
        write += quote - pos_;
        if (quote + 1 < size_ && data_[quote + 1] == '"') {
          data_[write++] = '"';
          pos_ = quote + 2;
          continue;
        }
        pos_ = quote + 1;
        break;
      }
      if (fields.size() < max_fields) fields.emplace_back(data_ + begin, write - begin);
      if (pos_ < size_ && data_[pos_] != ',' && !at_line_end()) {
        return fail(std::to_string(line_) + " 行目: 閉じた引用符の後に余分な文字があります。");
      }
    } else {
      const std::size_t begin = pos_;
      while (pos_ < size_ && data_[pos_] != ',' && data_[pos_] != '\r' && data_[pos_] != '\n') {
        ++pos_;
      }
      if (fields.size() < max_fields) fields.emplace_back(data_ + begin, pos_ - begin);
    }
    // Without skip_rest, reading stops just after the kept fields, leaving pos_ in the middle of
    // the record. Example: the text "a," yields two fields, "a" and an empty one, because the loop
    // comes back after the comma with pos_ at the end.
    if ((fields.size() >= max_fields && !skip_rest) || pos_ >= size_) return Status::Record;
    if (data_[pos_] == ',') {
      ++pos_;
      continue;
    }
    skip_line_end();
    return Status::Record;
  }
}

}  // namespace tandrel
