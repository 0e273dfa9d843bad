#pragma once
// The Qt helper: the sub-commands built on Qt (thumb, excel, map, list, undo, dupes, and
// search --save, whose list file Qt's file layer writes) run in a program of their own,
// tandrel-cli-qt (qt_helper_main.cpp). tandrel-cli itself links no Qt, so that a search starts
// at the pace of find. The helper is installed beside the loadable modules and found the same
// way (platform/module_files.h).

#include <string>
#include <string_view>
#include <vector>

namespace tandrel::cli {

inline constexpr const char* QT_HELPER = "tandrel-cli-qt";

// Main thread of tandrel-cli, before anything was printed or started: replaces this process by
// the helper running SUBCOMMAND ARGS (same process, standard streams and signals). Returns only
// when the helper cannot be run, with the Japanese reason printed and exit code 2.
int run_in_qt_helper(std::string_view subcommand, const std::vector<std::string>& args);

}  // namespace tandrel::cli
