#pragma once
// Taking back one journalled batch, newest step first, without ever destroying anything: nothing
// is replaced (the no-replace renames and exclusive creation of the operations themselves), a
// copy is removed only while it is still the file we wrote, and a step whose file changed or went
// away, or whose old place is taken, is skipped and reported while the rest goes on. Widget-free;
// the window runs it on the main thread, tandrel-cli on its own.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "fileops/operation_journal.h"

namespace tandrel {

struct UndoReport {
  std::size_t undone = 0;
  std::size_t failed = 0;
  std::vector<QString> details;  // one per failed step, in the order they were met
  // Paths that changed back, for windows that list them: renamed and moved files (their new
  // path -> their old one), and items that came back from the trash (their old path).
  std::unordered_map<std::string, std::string> moved_back;
  std::vector<std::string> restored;
  // Set when the batch could not be opened (unknown, or held by a batch still running).
  std::optional<QString> refused;
};

// One line per step as it is handled (Japanese, for the terminal or standard error).
using UndoLine = std::function<void(const QString& line)>;

// Undoes every done and not yet undone step of batch `id`; each step undone is recorded in the
// journal, so that a later undo walks on from there.
UndoReport undo_batch(const std::string& id, const UndoLine& line);

// Steps of a batch cut short whose file was already renamed when the program died: the file the
// plan recorded (same device, inode, size and modification time) stands at the step's
// destination and nothing at its origin. Such a step is taken as done, so that undo brings the
// file back too.
void adopt_landed_steps(JournalBatch& batch);

// The refusal when the journal of `file` cannot be written, with the system's reason `error`.
QString journal_unwritable_text(const std::string& file, int error);

// Marks an interrupted batch as looked at, so that the next start asks no more about it.
bool mark_batch_reviewed(const std::string& id);

// The summary box text: "元に戻しました" (or "何も元に戻せませんでした" when nothing was), the
// counts, and up to five failure details; and the box's title.
QString undo_summary(const UndoReport& report);
QString undo_summary_title(const UndoReport& report);

// Test seam: called after each step undone with its number; tests stop the process there.
void set_undo_step_hook(std::function<void(std::size_t step)> hook);

}  // namespace tandrel
