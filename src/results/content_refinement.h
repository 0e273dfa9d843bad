#pragma once
// Content refinement of a result window and its undo history. Main thread, one worker per narrowing.

namespace tandrel {

// Installs the handlers of "🔍 実行" and "↩ 戻す" (results/result_commands.h).
void install_content_refinement_commands();

}  // namespace tandrel
