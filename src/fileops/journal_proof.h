#pragma once
// What a journal record must show before an undo may act on it. The journal is the user's own
// file, but a damaged or edited one must never make the undo act outside what the record proves:
// each step's paths must have the shape that its kind gives them (a copy or a move keeps the
// name, a rename stays in its folder, a trash step's place and info file are the files/ and
// info/ entries of one trash folder, named after one item). Widget-free; any thread.

#include <QString>

#include "fileops/operation_journal.h"

namespace tandrel {

// Sets `flaw` on every step of `batch` whose paths disagree with its kind or with the batch's.
void check_records(JournalBatch& batch);

// Why `step` may not be acted on, or an empty text.
QString record_flaw(JournalKind kind, const JournalStep& step);

}  // namespace tandrel
