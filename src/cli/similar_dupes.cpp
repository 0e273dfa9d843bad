/*
 * Runs the similar-picture check. It loads the fingerprint cache, feeds each path to the finder
 * and reports undecodable pictures. It then saves the cache and prints the groups.
 */
#include "cli/similar_dupes.h"

#include <cstdio>

#include "cli/cli_messages.h"
#include "cli/dupes_groups.h"
#include "similar/fingerprint_cache.h"
#include "similar/similar_finder.h"

namespace tandrel::cli {

int run_similar_dupes(const SimilarDupesRun& run) {
  FingerprintCache cache(FingerprintCache::default_path());
  cache.load();
  SimilarCheckOptions check;
  check.level = run.level;
  check.cache = &cache;
  SimilarPictureFinder finder(check);
  bool all_found = true;
  for (const std::string& path : run.paths) {
    if (run.listed) {
      finder.add(path);
    } else {
      // add_dupes_path is called before `&& all_found`, so every path is still tried after an
      // earlier one fails.
      all_found = add_dupes_path([&](std::string_view file) { finder.add(file); }, path) && all_found;
    }
  }
  // Exit 2 before the finder runs when any path failed.
  if (!all_found) return 2;
  const SimilarReport report = finder.run();
  for (const UndecodablePicture& picture : report.undecodable)
    std::fprintf(stderr, "%s\n", SimilarPictureFinder::undecodable_line(picture).c_str());
  std::string error;
  // A failed cache save is reported only with a non-empty reason and does not change the exit
  // code.
  if (!cache.save(&error) && !error.empty()) print_error("dupes", error);
  return print_dupes_groups(report.groups, run.nul_terminated);
}

}  // namespace tandrel::cli
