#pragma once
// `tandrel DIR...`: the folders a file manager (or a shell) hands the application at start.
// Logic only; main thread.

#include <string>
#include <vector>

#include "search/form_state.h"

namespace tandrel {

struct FolderArguments {
  // Absolute, cleaned folder paths in the order given; at most FOLDER_ENTRY_COUNT.
  std::vector<std::string> folders;
  // One terminal line for each argument that was left out.
  std::vector<std::string> ignored_lines;
};

// Relative paths are taken from the working directory. A path that is not a folder, or a folder
// beyond the fifth, is left out with a line saying so.
FolderArguments sort_folder_arguments(const std::vector<std::string>& arguments);

// Puts the folders into the first folder entries of `state`, replacing what they held; the rest
// of the form stays as it is.
void apply_folder_arguments(const FolderArguments& arguments, FormState& state);

}  // namespace tandrel
