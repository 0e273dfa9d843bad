#pragma once
// The gallery command of a result window.

namespace tandrel {

class SearchResultWindow;

// Installs the handler of "📸 ギャラリー" (results/result_commands.h).
void install_gallery_command();

// "📸 ギャラリー": the selected rows (one is enough) in table order, or the whole hit list when
// nothing is selected; nothing to show gets an information box, GALLERY_WARNING_THRESHOLD files
// or more a question first. The gallery belongs to the window's owner, not to the window.
// Main thread.
void open_gallery_with_confirm(SearchResultWindow& window);

}  // namespace tandrel
