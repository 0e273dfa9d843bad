#pragma once
// The three renames of a result window's hits in their own folders: one selected file, a text
// replaced in the names of all selected files, and a base name with running numbers in table
// order. Each keeps the window's rows and hit list in step with the new names (info records
// untouched) and clears its refinement history. Main thread; every dialog is owned by the window.

namespace tandrel {

class SearchResultWindow;

void rename_single_file(SearchResultWindow& window);
void rename_selected_files_batch(SearchResultWindow& window);
void rename_selected_files_sequential(SearchResultWindow& window);

}  // namespace tandrel
