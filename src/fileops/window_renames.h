#pragma once
// A result window following files that changed their paths (a rename, an undone rename or move):
// rows take their new paths in place and the hit list is rewritten position by position. Since a
// path names one row, a row that still holds a path that another row now takes (a stale row of a
// file moved away earlier) leaves the table, tree_data and both hit lists first. Main thread.

#include <string>
#include <unordered_map>

namespace tandrel {

class SearchResultWindow;

using RenameMap = std::unordered_map<std::string, std::string>;

// Applies `renamed` (old path -> new path) to the window's rows and lists.
void rename_window_rows(SearchResultWindow& window, const RenameMap& renamed);

}  // namespace tandrel
