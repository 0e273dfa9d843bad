#pragma once
// The gallery command of a result window.

namespace tandrel {

// Installs the handlers of "📸 ギャラリー" (results/result_commands.h).
void install_gallery_command();

}  // namespace tandrel
