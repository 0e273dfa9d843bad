#pragma once
// List files: a hit list written as CSV text in UTF-8 with a byte-order mark, one record per hit
// (path, ctime, mtime, size), and read back into paths and info records. SAVE TXT, LOAD TXT and
// tandrel-cli share these functions. Widget-free; any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

// Reading stops at this size, or earlier on a machine with less memory (list_file_byte_limit).
inline constexpr std::size_t LIST_FILE_BYTE_LIMIT = std::size_t{1} << 30;
// What a load holds at most, as a multiple of the file size: the file's bytes (the records are
// compacted in place), eight bytes of positions per record and, while reading, the duplicate
// check's table. A file whose load would not fit in the machine's memory is refused up front.
inline constexpr std::size_t LIST_FILE_MEMORY_FACTOR = 4;

// LIST_FILE_BYTE_LIMIT, lowered on a small machine so that a load at the limit takes at most half
// of its memory (physical memory / 2 / LIST_FILE_MEMORY_FACTOR).
std::size_t list_file_byte_limit();

class ReadBuffer;

// The records of a loaded list, kept compactly: the path and the record's fields stand one after
// another in the buffer the file was read into, so a record costs its own bytes and eight bytes
// of positions, and the info record is put together when it is asked for.
class LoadedList {
 public:
  LoadedList();
  ~LoadedList();
  LoadedList(LoadedList&&) noexcept;
  LoadedList& operator=(LoadedList&&) noexcept;

  std::size_t size() const { return path_sizes_.size(); }
  bool empty() const { return path_sizes_.empty(); }
  // Each path at most once, in file order.
  std::string_view path(std::size_t index) const;
  // The info record of path `index`: "{ctime},{mtime},{size},{path}".
  std::string info(std::size_t index) const;
  void append_info(std::size_t index, std::string& out) const;
  // Every path and every info record as strings, for a result window.
  std::vector<std::string> paths() const;
  std::vector<std::string> infos() const;
  // Both at once: on a large list the info records are made on a second thread while this one
  // makes the paths (making a million strings is mostly page faults, which two cores halve).
  struct Strings {
    std::vector<std::string> paths;
    std::vector<std::string> infos;
  };
  Strings strings() const;

  std::optional<std::string> error;  // set when the file was refused: Japanese, for the box

 private:
  friend class ListLoader;
  static constexpr std::uint32_t BARE = std::uint32_t{1} << 31;

  std::unique_ptr<ReadBuffer> buffer_;
  std::vector<std::uint32_t> starts_;      // where record i begins in the buffer
  std::vector<std::uint32_t> path_sizes_;  // its path's length; BARE: a one-field record
};

// Reads `text` (the whole file) as LOAD TXT does. A leading byte-order mark is skipped. Records,
// in file order: an empty line adds nothing; one field is a bare path (white space around it
// removed) with the record "N/A,N/A,0.00,{path}"; four or more fields give the path (field 1, as
// it stands) and the record "{f2},{f3},{f4},{path}", further fields being ignored. A record
// without a path, or with a path seen earlier in the text, adds nothing. Refused: text that is
// not UTF-8 or holds a NUL byte, a record of two or three fields, and a CSV syntax failure;
// nothing is collected then.
LoadedList parse_list_text(std::string_view text);

// Reads the file at `path` (bytes in the file-name encoding) and parses it. Refused as well: a
// folder or anything but a regular file, a file that cannot be read, and one over
// list_file_byte_limit().
LoadedList read_list_file(const std::string& path);

// The same with the limits given: files over `byte_limit` are refused, and the buffer starts with
// room for `first_room` bytes (0: the file's size) and doubles as the file is read. For the tests
// and the fuzz target, which reach the limit and the growing buffer with small files.
LoadedList read_list_file(const std::string& path, std::size_t byte_limit, std::size_t first_room);

struct ListText {
  std::string bytes;    // the whole file: the byte-order mark and one CR LF record per target
  std::size_t records = 0;
  std::optional<std::string> error;  // set when the list cannot be written: Japanese, for the box
};

// The file SAVE TXT writes for `targets` of a window holding `matched_files` and `info_files`.
// Each target takes the ctime, mtime and size of the record at the first position of that path
// in `matched_files` (the record's first three CSV fields); a path not in the list, without a
// record there, or with a record that is empty or not CSV, gets "N/A", "N/A" and "0.00". Fails
// when a record reads as one or two fields, and when a text is not UTF-8 or holds a NUL byte,
// since the loader would refuse or alter it.
ListText make_list_text(const std::vector<std::string>& targets,
                        const std::vector<std::string>& matched_files,
                        const std::vector<std::string>& info_files);

struct SaveOutcome {
  std::size_t records = 0;
  std::optional<std::string> error;  // Japanese reason, for "ファイルの保存中にエラーが発生しました:\n{reason}"
};

// Writes make_list_text's file at `path` through the atomic file writer: a failure leaves an
// earlier file of that name as it was, and nothing at all is written when the text cannot be made.
SaveOutcome save_list_file(const std::string& path, const std::vector<std::string>& targets,
                           const std::vector<std::string>& matched_files,
                           const std::vector<std::string>& info_files);

}  // namespace tandrel
