#pragma once
// The path lists of tandrel-cli's --list options: one path per line, surrounding blanks trimmed,
// blank lines skipped.

#include <optional>
#include <string>
#include <vector>

namespace tandrel::cli {

// Nothing when the file cannot be read.
std::optional<std::vector<std::string>> read_path_list(const std::string& path);

}  // namespace tandrel::cli
