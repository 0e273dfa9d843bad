#pragma once
// Content refinement of a result window and its undo history. Main thread, one worker per
// narrowing; the worker reads only the keyword and the target list it was given and reaches the
// window through tasks that hold a QPointer.

#include <QString>

namespace tandrel {

class SearchResultWindow;

// Installs the handlers of "🔍 実行" and "↩ 戻す" (results/result_commands.h).
void install_content_refinement_commands();

// "🔍 実行": the three checks (keyword, targets, the question at 100 targets or more), then the
// narrowing on a worker thread.
void run_content_search_on_results(SearchResultWindow& window);

// "↩ 戻す" and the Undo key: restores the newest saved list; nothing when the history is empty.
void undo_content_search(SearchResultWindow& window);

// Targets from this many on are only searched after the user agreed.
inline constexpr int CONTENT_SEARCH_CONFIRM_THRESHOLD = 100;

}  // namespace tandrel
