#include "foldermap/folder_map_command.h"

namespace tandrel {

void install_folder_map_command() {}

}  // namespace tandrel
