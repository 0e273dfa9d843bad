#pragma once
// Installs the handlers of every result-window command (results/result_commands.h): each feature
// contributes its own installer. Called once at start-up, and by the test entry point, on the
// main thread.

namespace tandrel {

void install_feature_commands();

}  // namespace tandrel
