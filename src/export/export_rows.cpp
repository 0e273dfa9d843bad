/*
 * Builds export rows by copying the text fields of a result row. For bare paths, it first builds
 * the result row from stat, with or without an info record.
 */
#include "export/export_rows.h"

#include <sys/stat.h>

#include "results/result_row.h"
#include "search/info_record.h"

namespace tandrel {

ExportRow export_row_of(const ResultRow& row) {
  return {row.path, std::string(row.name()), row.type(), std::string(row.mtime()), row.size()};
}

std::vector<ExportRow> export_rows_of_files(const std::vector<std::string>& paths) {
  std::vector<ExportRow> rows;
  rows.reserve(paths.size());
  for (const std::string& path : paths) {
    struct stat status {};
    // A failed stat still yields a row, built without a record.
    if (::stat(path.c_str(), &status) != 0) {
      rows.push_back(export_row_of(make_result_row(path, nullptr)));
      continue;
    }
    const std::string record = make_info_record(path, status);
    rows.push_back(export_row_of(make_result_row(path, &record)));
  }
  return rows;
}

}  // namespace tandrel
