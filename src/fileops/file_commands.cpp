/*
 * Connects each file-operation result command to its handler, so that a window's command reaches
 * copy, move, the three kinds of rename, trash, undo, path copying or opening the file's location.
 * Copy and move share one helper. It hands the window's selected paths and an operation word to
 * execute_file_operation, with the window as the owner of the dialogs.
 */
#include "fileops/file_commands.h"

#include "fileops/file_operation.h"
#include "fileops/file_undo_command.h"
#include "fileops/rename_commands.h"
#include "fileops/trash_command.h"
#include "results/result_commands.h"
#include "results/search_result_window.h"

namespace tandrel {
namespace {

// The window's current selection in table order, whatever its size (never all hits).
void run_op_on_selected(SearchResultWindow& window, const QString& op) {
  // execute_file_operation copies only for the exact word "copy" and moves for any other word.
  execute_file_operation(window.selected_paths(), op, &window);
}

}  // namespace

void install_file_operation_commands() {
  set_result_command_handler(ResultCommand::CopyPaths, copy_paths_to_clipboard);
  set_result_command_handler(ResultCommand::Copy, [](SearchResultWindow& window) {
    run_op_on_selected(window, QStringLiteral("copy"));
  });
  set_result_command_handler(ResultCommand::Move, [](SearchResultWindow& window) {
    run_op_on_selected(window, QStringLiteral("move"));
  });
  set_result_command_handler(ResultCommand::RenameBatch, rename_selected_files_batch);
  set_result_command_handler(ResultCommand::RenameSequential, rename_selected_files_sequential);
  set_result_command_handler(ResultCommand::RenameSingle, rename_single_file);
  set_result_command_handler(ResultCommand::Trash, move_to_trash);
  set_result_command_handler(ResultCommand::UndoFileOperation, undo_file_operation);
  set_result_command_handler(ResultCommand::OpenLocation,
                             [](SearchResultWindow& window) { window.open_file_location(); });
}

}  // namespace tandrel
