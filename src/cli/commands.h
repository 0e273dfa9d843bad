#pragma once
// Sub-commands of tandrel-cli. Each gets the arguments after its own name and returns the exit
// code; each file also holds its own help text, whose first line is its usage line, except those
// that run in the picture helper (thumb, excel, map: picture_command_help.cpp).

#include <string>
#include <vector>

namespace tandrel::cli {

int run_search_command(const std::vector<std::string>& args);
int run_content_command(const std::vector<std::string>& args);
int run_thumb_command(const std::vector<std::string>& args);
int run_excel_command(const std::vector<std::string>& args);
int run_list_command(const std::vector<std::string>& args);
int run_map_command(const std::vector<std::string>& args);
int run_undo_command(const std::vector<std::string>& args);
int run_dupes_command(const std::vector<std::string>& args);

extern const char* const SEARCH_HELP;
extern const char* const CONTENT_HELP;
extern const char* const THUMB_HELP;
extern const char* const EXCEL_HELP;
extern const char* const LIST_HELP;
extern const char* const MAP_HELP;
extern const char* const UNDO_HELP;
extern const char* const DUPES_HELP;

}  // namespace tandrel::cli
