/*
 * Builds fresh hit lists after renames or trashing: paths are swapped in place, or removed paths
 * are dropped together with their parallel info records.
 */
#include "fileops/hit_list_edits.h"

namespace tandrel {

std::vector<std::string> rewrite_paths(const std::vector<std::string>& files,
                                       const std::unordered_map<std::string, std::string>& renamed) {
  std::vector<std::string> rewritten;
  rewritten.reserve(files.size());
  for (const std::string& path : files) {
    const auto found = renamed.find(path);
    // Paths the map lacks pass through unchanged, so the result keeps the length and order of
    // files.
    rewritten.push_back(found == renamed.end() ? path : found->second);
  }
  return rewritten;
}

HitLists without_paths(const std::vector<std::string>& files, const std::vector<std::string>& infos,
                       const std::unordered_set<std::string>& removed) {
  HitLists kept;
  kept.files.reserve(files.size());
  kept.infos.reserve(infos.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool gone = removed.count(files[i]) != 0;
    if (!gone) kept.files.push_back(files[i]);
    // An info record goes exactly when its path goes; for files a,b,c with infos x,y and b
    // removed, only x is kept.
    if (!gone && i < infos.size()) kept.infos.push_back(infos[i]);
  }
  // Records beyond the end of the hit list pair with no path; they stay as they were.
  for (std::size_t i = files.size(); i < infos.size(); ++i) kept.infos.push_back(infos[i]);
  return kept;
}

}  // namespace tandrel
