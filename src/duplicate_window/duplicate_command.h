#pragma once
// The result window's "🧬 重複チェック": asks which hits to check and opens the window
// "重複ファイル" for them. Main thread.

namespace tandrel {

class SearchResultWindow;

void check_duplicates_with_confirm(SearchResultWindow& window);
// Installs the handler of ResultCommand::Duplicates (results/result_commands.h).
void install_duplicate_command();

}  // namespace tandrel
