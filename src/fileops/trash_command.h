#pragma once
// Moving a result window's selected hits to the trash, and copying their paths to the clipboard.
// Main thread; every box is owned by the window.

#include <functional>
#include <string>

#include <QString>

#include "platform/freedesktop_trash.h"

namespace tandrel {

class SearchResultWindow;

// Hands each selected hit to the trash; the ones it takes leave the table, tree_data and the
// two hit lists, which are installed once at the end of the run.
void move_to_trash(SearchResultWindow& window);

// The selected paths in table order, one per line, as the clipboard's text.
void copy_paths_to_clipboard(SearchResultWindow& window);

// Hands one file to the trash facility below (the desktop's trash unless a test installed its
// own); for other windows that trash files and journal them as this command does.
bool trash_path(const std::string& path, QString* reason, TrashedItem* where);

// Test seam: the trash facility the command hands each file to (the desktop's trash by default);
// an empty function restores it. `where` learns the item's place in the trash.
using TrashFunction =
    std::function<bool(const std::string& path, QString* reason, TrashedItem* where)>;
void set_trash_function(TrashFunction trash);

}  // namespace tandrel
