#pragma once
// List files: a hit list written as CSV text in UTF-8 with a byte-order mark, one record per hit
// (path, ctime, mtime, size), and read back into paths and info records. SAVE TXT, LOAD TXT and
// tandrel-cli share these functions. Widget-free; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// Reading stops at this size: the whole file is held in memory while it is read (a list of a
// million hits takes about 120 MB).
inline constexpr std::size_t LIST_FILE_BYTE_LIMIT = std::size_t{1} << 30;

struct LoadedList {
  std::vector<std::string> paths;  // each at most once, in file order
  std::vector<std::string> infos;  // info records, parallel to `paths`
  std::optional<std::string> error;  // set when the file was refused: Japanese, for the box
};

// Reads `text` (the whole file) as LOAD TXT does; `text` is used up. A leading byte-order mark is
// skipped. Records, in file order: an empty line adds nothing; one field is a bare path (white
// space around it removed) with the record "N/A,N/A,0.00,{path}"; four or more fields give the
// path (field 1, as it stands) and the record "{f2},{f3},{f4},{path}", further fields being
// ignored. A record without a path, or with a path seen earlier in the text, adds nothing.
// Refused: text that is not UTF-8 or holds a NUL byte, a record of two or three fields, and a
// CSV syntax failure; nothing is collected then.
LoadedList parse_list_text(std::string text);
// The same over a buffer the caller owns, which it uses up (quoted fields are unescaped in place).
LoadedList parse_list_buffer(char* data, std::size_t size);

// Reads the file at `path` (bytes in the file-name encoding) and parses it. Refused as well: a
// folder or anything but a regular file, a file that cannot be read, and one over
// LIST_FILE_BYTE_LIMIT.
LoadedList read_list_file(const std::string& path);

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
