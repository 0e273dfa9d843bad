#include "results/result_row.h"

#include "results/result_rows.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "search/text_case.h"

namespace tandrel {
namespace {

constexpr std::string_view NOT_AVAILABLE = "N/A";
constexpr std::string_view NO_DATE_KEY = "0000/00/00 00:00:00";

// Reads the whole field as a decimal number, as the size column sorts and sums it.
bool parse_size(std::string_view text, double& value) {
  // Surrounding blanks are accepted the way a float conversion of the text would accept them.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // "nan" would break the size order's strict weak ordering; "inf" is no file size either.
  if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// Text after the last "/" (the whole path when it has none).
std::size_t name_start(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string_view ResultRow::mtime() const {
  return has_record ? std::string_view(mtime_text) : NOT_AVAILABLE;
}

std::string_view ResultRow::mtime_val() const {
  return has_record ? std::string_view(mtime_text) : NO_DATE_KEY;
}

std::string ResultRow::size() const {
  if (!has_record) return std::string(NOT_AVAILABLE);
  return std::string(size_text.view()) + " MB";
}

std::string ResultRow::type() const {
  static_assert(std::is_standard_layout_v<RenamedPath>);
  // `path` is the first member of a standard-layout RenamedPath, so the two share an address.
  if (renamed) return reinterpret_cast<const RenamedPath*>(&path)->type;
  return type_of_name(name());
}

std::string type_of_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string type = ".";
  append_lower_utf8(name.substr(dot + 1), type);
  return type;
}

ResultRow make_result_row(const std::string& path, const std::string* info_record) {
  ResultRow row{path};
  row.name_pos = static_cast<std::uint32_t>(name_start(path));
  if (info_record == nullptr) return row;

  // ctime, mtime, size, path — the path part may itself hold commas, so only the first three
  // commas split; the ctime and path parts are not used.
  const std::string_view record(*info_record);
  const auto first = record.find(',');
  if (first == std::string_view::npos) return row;
  const auto second = record.find(',', first + 1);
  if (second == std::string_view::npos) return row;
  const auto third = record.find(',', second + 1);
  row.has_record = true;
  row.mtime_text = record.substr(first + 1, second - first - 1);
  row.size_text = third == std::string_view::npos ? record.substr(second + 1)
                                                  : record.substr(second + 1, third - second - 1);
  parse_size(row.size_text.view(), row.size_val);
  return row;
}

ResultRow make_renamed_row(const RenamedPath& renamed, ResultRow&& row) {
  ResultRow moved{renamed.path};
  moved.mtime_text = std::move(row.mtime_text);
  moved.size_text = std::move(row.size_text);
  moved.size_val = row.size_val;
  moved.name_pos = static_cast<std::uint32_t>(name_start(renamed.path));
  moved.has_record = row.has_record;
  moved.checked = row.checked;
  moved.renamed = true;
  return moved;
}

ResultRows prepare_tree_data(std::shared_ptr<const std::vector<std::string>> files,
                             const std::vector<std::string>& infos) {
  std::vector<ResultRow> rows;
  rows.reserve(files->size());
  for (std::size_t i = 0; i < files->size(); ++i) {
    rows.push_back(make_result_row((*files)[i], i < infos.size() ? &infos[i] : nullptr));
  }
  return ResultRows(std::move(files), std::move(rows));
}

ResultRows prepare_tree_data(std::vector<std::string> files, const std::vector<std::string>& infos) {
  return prepare_tree_data(std::make_shared<const std::vector<std::string>>(std::move(files)),
                           infos);
}

}  // namespace tandrel
