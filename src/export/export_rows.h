#pragma once
// The rows an export writes: copies of the display texts of result rows, taken on the main thread
// when the export starts, so that later changes to the table never reach a running export.
// Widget-free.

#include <string>
#include <vector>

namespace tandrel {

struct ResultRow;

struct ExportRow {
  std::string path;   // the hit path, bytes as found (not necessarily UTF-8)
  std::string name;   // base name
  std::string type;   // lower-case extension with its dot, or empty
  std::string mtime;  // "%Y/%m/%d %H:%M:%S" or "N/A"
  std::string size;   // "{MB} MB" or "N/A"
};

ExportRow export_row_of(const ResultRow& row);

// Rows for files named on a command line, built as a result window builds them from the file's
// current status; a file whose status cannot be read shows "N/A" for date and size.
std::vector<ExportRow> export_rows_of_files(const std::vector<std::string>& paths);

}  // namespace tandrel
