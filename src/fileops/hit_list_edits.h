#pragma once
// New hit lists for a window after renaming or trashing: the old lists are never changed in
// place (a worker may still read them). One pass over the list each, whatever the number of
// files. Widget-free; main thread.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tandrel {

// `files` with every path that `renamed` maps replaced by its new path in its own position.
std::vector<std::string> rewrite_paths(const std::vector<std::string>& files,
                                       const std::unordered_map<std::string, std::string>& renamed);

// The hit list without the `removed` paths, and the info list without the records at their
// positions, so that the two stay parallel.
struct HitLists {
  std::vector<std::string> files;
  std::vector<std::string> infos;
};
HitLists without_paths(const std::vector<std::string>& files, const std::vector<std::string>& infos,
                       const std::unordered_set<std::string>& removed);

}  // namespace tandrel
