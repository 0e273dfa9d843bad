#pragma once
// File operations on a result window's selection: copy, move, renames, trash, path copy.

namespace tandrel {

// Installs the handlers of the file-operation commands (results/result_commands.h).
void install_file_operation_commands();

}  // namespace tandrel
