#pragma once
// The result row: one line of a result window's table, built from a hit path and its info record.
// Widget-free; prepare_tree_data runs on the window's preparation worker.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "results/compact_text.h"

namespace tandrel {

class ResultRows;

// The path of a renamed row, with the type of the name the row was found under: a renamed row
// keeps its type, also when the new name has another extension. The row refers to `path`, the
// first member, and reaches `type` through it.
struct RenamedPath {
  std::string path;
  std::string type;
};

// "." + the lower-cased text after the last dot of `name`; empty when `name` has no dot.
std::string type_of_name(std::string_view name);

// Kept small because a window may hold a million rows: the path is the hit list's own string
// (the ResultRows holding the row keeps that list alive), the record's date and size texts sit
// inline, and name, type and the fallback texts are derived on demand.
struct ResultRow {
  const std::string& path;  // the hit path, unchanged; also the row's identity
  CompactText mtime_text;   // the record's second field (only meaningful with has_record)
  CompactText size_text;    // the record's third field (only meaningful with has_record)
  double size_val = 0.0;    // size in MiB; 0.0 without a record or with a non-numeric field
  std::uint32_t name_pos = 0;  // where the base name starts in `path`
  bool has_record = false;
  bool checked = false;  // mirror of the row's selection
  bool renamed = false;  // `path` is the `path` member of a RenamedPath

  std::string_view name() const { return std::string_view(path).substr(name_pos); }
  // "." + the lower-cased text after the name's last dot, or empty; a renamed row's kept type.
  std::string type() const;
  // Display text of the date: the record's second field, or "N/A".
  std::string_view mtime() const;
  // Sort key of the date: the record's second field, or "0000/00/00 00:00:00".
  std::string_view mtime_val() const;
  // Display text of the size: the record's third field + " MB", or "N/A".
  std::string size() const;
};

// One row for `path` (which must outlive the row) and its record (nullptr when the info list has
// no record at that position).
ResultRow make_result_row(const std::string& path, const std::string* info_record);

// `row` under the path of `renamed`, which must outlive the result; every other field moves over.
ResultRow make_renamed_row(const RenamedPath& renamed, ResultRow&& row);

// Row i pairs files[i] with infos[i] when infos has a position i. The rows share `files`.
ResultRows prepare_tree_data(std::shared_ptr<const std::vector<std::string>> files,
                             const std::vector<std::string>& infos);
ResultRows prepare_tree_data(std::vector<std::string> files,
                             const std::vector<std::string>& infos);

}  // namespace tandrel
