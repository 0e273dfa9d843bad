/*
 * Reads a --list file in binary mode line by line, trims each line with trim_blanks and skips the
 * lines that end up empty.
 */
#include "cli/path_list.h"

#include <fstream>

#include "search/search_job.h"

namespace tandrel::cli {

std::optional<std::vector<std::string>> read_path_list(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> paths;
  std::string line;
  while (std::getline(in, line)) {
    std::string entry = trim_blanks(line);
    if (!entry.empty()) paths.push_back(std::move(entry));
  }
  if (in.bad()) return std::nullopt;
  return paths;
}

}  // namespace tandrel::cli
