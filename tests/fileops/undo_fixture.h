#pragma once
// What the undo tests compare: every entry under some folders, byte for byte (contents, link
// targets, permission bits, modification times to the nanosecond; folders by mode only, since
// their times change with every entry made and removed).

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fileops_fixture.h"

namespace tandrel::testing {

// Root index and path below it -> a description of the entry.
using TreeSnapshot = std::map<std::string, std::string>;

inline TreeSnapshot snapshot(const std::vector<std::string>& roots) {
  TreeSnapshot entries;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (roots[i].empty()) continue;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(roots[i], error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string path = it->path().native();
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) continue;
      std::string what = std::to_string(st.st_mode);
      if (S_ISREG(st.st_mode)) {
        what += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                " [" + read_all(path) + "]";
      } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        what += " -> " + std::string(target, length > 0 ? std::size_t(length) : 0);
      }
      entries[std::to_string(i) + ":" + path.substr(roots[i].size())] = what;
    }
  }
  return entries;
}

}  // namespace tandrel::testing
