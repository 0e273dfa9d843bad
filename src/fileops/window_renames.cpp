/*
 * Applies a map of old to new paths to a result window. rename_window_rows first calls
 * drop_stale_rows, which removes rows and hit-list entries whose path some rename targets but
 * which are not renamed themselves, so no two rows end with one path. It then renames the matching
 * rows in place and rewrites matched_files through rewrite_paths.
 */
#include "fileops/window_renames.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "fileops/hit_list_edits.h"
#include "results/search_result_window.h"

namespace tandrel {
namespace {

// Drops the rows (and hit list entries) that hold a path some renamed row takes, unless they are
// renamed themselves.
void drop_stale_rows(SearchResultWindow& window, const RenameMap& renamed) {
  std::unordered_set<std::string> taken;
  for (const auto& [old_path, new_path] : renamed) {
    // A target that is itself renamed is not taken: for a->b and b->c, b's row moves on to c, so
    // only c counts as taken.
    if (renamed.count(new_path) == 0) taken.insert(new_path);
  }
  if (taken.empty()) return;
  std::vector<std::size_t> rows;
  const ResultRows& data = window.tree_data();
  for (std::size_t row = 0; row < data.size(); ++row) {
    if (taken.count(data[row].path) != 0) rows.push_back(row);
  }
  bool listed = false;
  for (const std::string& path : window.matched_files()) {
    if (taken.count(path) != 0) {
      listed = true;
      break;
    }
  }
  // When neither the table nor the hit list holds a taken path, the window is left untouched.
  if (rows.empty() && !listed) return;
  window.remove_rows(rows);
  HitLists kept = without_paths(window.matched_files(), window.info_files(), taken);
  window.set_lists(std::move(kept.files), std::move(kept.infos));
}

}  // namespace

void rename_window_rows(SearchResultWindow& window, const RenameMap& renamed) {
  if (renamed.empty()) return;
  // Must run before the rows are collected, because it can remove rows and shift the indices read
  // from tree_data below.
  drop_stale_rows(window, renamed);
  std::vector<std::pair<std::size_t, std::string>> rows;
  rows.reserve(renamed.size());
  const ResultRows& data = window.tree_data();
  for (std::size_t row = 0; row < data.size(); ++row) {
    const auto found = renamed.find(data[row].path);
    if (found != renamed.end()) rows.emplace_back(row, found->second);
  }
  window.rename_rows(rows);
  // Only matched_files is rewritten here; info_files keeps its entries and order.
  window.set_matched_files(rewrite_paths(window.matched_files(), renamed));
}

}  // namespace tandrel
