#include "fileops/file_commands.h"

#include "results/result_commands.h"
#include "results/search_result_window.h"

namespace tandrel {

void install_file_operation_commands() {
  set_result_command_handler(ResultCommand::OpenLocation,
                             [](SearchResultWindow& window) { window.open_file_location(); });
}

}  // namespace tandrel
