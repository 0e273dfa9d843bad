/*
 * Saves a search job's hits to a list file, then reports on standard error either the failure
 * reason or how many records were saved.
 */
#include "cli/commands.h"

#include <cstdio>

#include "results/list_file.h"
#include "search/search_job.h"

namespace tandrel::cli {

bool save_search_hits(const std::string& file, const SearchJobOutcome& outcome) {
  const SaveOutcome saved = save_list_file(file, outcome.hits, outcome.hits, outcome.infos);
  if (saved.error) {
    std::fprintf(stderr, "ファイルの保存中にエラーが発生しました:\n%s\n", saved.error->c_str());
    return false;
  }
  std::fprintf(stderr, "%zu件のデータを保存しました。\n", saved.records);
  // True only when save_list_file reported no error.
  return true;
}

}  // namespace tandrel::cli
