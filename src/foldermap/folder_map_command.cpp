#include "foldermap/folder_map_command.h"

#include "foldermap/folder_map_window.h"
#include "results/result_commands.h"
#include "results/search_result_window.h"

namespace tandrel {

void install_folder_map_command() {
  set_result_command_handler(ResultCommand::Map, [](SearchResultWindow& window) {
    // Owned by the result window's owner (the main window), so it outlives the result window.
    open_folder_map(window.parentWidget(), window.get_target_files());
  });
}

}  // namespace tandrel
