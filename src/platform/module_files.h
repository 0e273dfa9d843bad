#pragma once
// Where Tandrel's private files are found at run time: the loadable back-ends
// (libtandrel_*.so) and the Qt helper of tandrel-cli. They live in <prefix>/lib/tandrel
// when installed and in the build folder's modules/ beside the executables.

#include <string>

namespace tandrel {

// Where a module file is looked for, in order (unless a folder was set below): the folder named
// by TANDREL_MODULE_DIR, then <exe dir>/../lib/tandrel (installed), then <exe dir>/modules
// (build folder); for a program that lives among the modules itself (see below), its own folder
// instead of the last two. Empty when none holds it. Any thread.
std::string find_module_file(const std::string& file_name);

// Main thread, at start-up, before any other thread runs: this program is itself one of the
// private files, so its modules lie in its own folder (the Qt helper of tandrel-cli).
void look_for_modules_beside_this_program();

// Tests: module files are looked for in `folder` only (empty: the usual places again). Any thread.
void set_module_folder_override(const std::string& folder);

}  // namespace tandrel
