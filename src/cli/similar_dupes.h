#pragma once
// `tandrel-cli dupes --similar`: the similar-picture check decodes pictures, so it runs in the
// picture helper (picture_main.cpp). tandrel-cli links similar_dupes_handover.cpp, which hands
// the whole command over to the helper; the helper links similar_dupes.cpp, which runs the
// check. Each program links exactly one of the two.

#include <string>
#include <vector>

#include "similar/similar_grouping.h"

namespace tandrel::cli {

struct SimilarDupesRun {
  SimilarityLevel level;
  const std::vector<std::string>& paths;  // files and folders, or the list file's paths
  bool listed;                            // the paths came from a list file: none is walked
  bool nul_terminated;
  const std::vector<std::string>& args;  // the sub-command's own arguments, as given
};

// The exit code of `tandrel-cli dupes`.
int run_similar_dupes(const SimilarDupesRun& run);

}  // namespace tandrel::cli
