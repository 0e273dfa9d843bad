#pragma once
// Copy and move of hits into one folder that the user chooses. Widget-free apart from the owner
// of the dialogs; main thread, one file after another.

#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace tandrel {

class BatchJournal;

// Copies ("copy") or moves (any other `operation_type`) `files` into one folder the user
// chooses, side by side, never replacing anything there. Asks first, reports each file in the
// terminal pane and ends with a summary box; every dialog is owned by `parent_window`.
void execute_file_operation(const std::vector<std::string>& files, const QString& operation_type,
                            QWidget* parent_window);

// The counts of one run and its error details in order.
struct FileOperationCounts {
  int success = 0;
  int skipped = 0;
  int errors = 0;
  std::vector<QString> details;
};

// The per-file part of a run: each of `files` copied or moved into `folder` (path bytes), with
// its terminal line; each step is journalled in `journal` when one is given.
FileOperationCounts transfer_files(const std::vector<std::string>& files, bool copy,
                                   const std::string& folder, BatchJournal* journal = nullptr);

// The summary box text, with at most five error details.
QString file_operation_summary(const FileOperationCounts& counts);

}  // namespace tandrel
