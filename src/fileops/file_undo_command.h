#pragma once
// Undo of file operations in the window: each result window remembers the journalled batches it
// ran, newest last, and its menu entry "↩ ファイル操作を元に戻す" takes back the newest one not
// undone yet. Also the question at start-up about batches that a crash cut short. Main thread;
// every dialog is owned by the window given.

#include <string>
#include <unordered_map>

#include <QString>

#include "fileops/operation_journal.h"

class QWidget;

namespace tandrel {

class SearchResultWindow;

// What a batch says in the terminal, once, when its journal cannot be written.
BatchJournal::Unavailable journal_notice_to_terminal();

// Remembers batch `id` as run from `window` (the owner of the batch's dialogs), with the info
// records of the hits it took out of the window (trash), so that restored items get them back.
void remember_window_batch(QWidget* window, const std::string& id,
                           std::unordered_map<std::string, std::string> removed_records = {});
// Whether `window` has a batch left to undo.
bool window_has_batch_to_undo(QWidget* window);

// The menu entry's command: asks "{n} 件の操作を元に戻しますか？", undoes the window's newest
// batch, makes the rows follow and ends with the summary box.
void undo_file_operation(SearchResultWindow& window);

// At start-up: batches that a crash cut short are told in the terminal, and one question offers
// to undo their finished steps or to keep them. Nothing is asked when there are none.
void review_interrupted_batches(QWidget* parent);

}  // namespace tandrel
