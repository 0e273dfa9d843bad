#pragma once
// The folder-map command of a result window.

namespace tandrel {

// Installs the handlers of "🌳 マップ" (results/result_commands.h).
void install_folder_map_command();

}  // namespace tandrel
