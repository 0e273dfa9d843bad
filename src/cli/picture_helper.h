#pragma once
// The picture helper: the sub-commands that decode or draw pictures (thumb, excel, map,
// dupes --similar) run in a program of their own, tandrel-cli-pictures (picture_main.cpp),
// which links the Qt GUI, image and media libraries. tandrel-cli itself links none of them, so
// that a search starts as fast as find. The helper is installed beside the loadable modules and
// found the same way (platform/module_files.h).

#include <string>
#include <string_view>
#include <vector>

namespace tandrel::cli {

inline constexpr const char* PICTURE_HELPER = "tandrel-cli-pictures";

// Main thread of tandrel-cli, before anything was printed or started: replaces this process by
// the helper running SUBCOMMAND ARGS (same process, standard streams and signals). Returns only
// when the helper cannot be run, with the Japanese reason printed and exit code 2.
int run_in_picture_helper(std::string_view subcommand, const std::vector<std::string>& args);

}  // namespace tandrel::cli
