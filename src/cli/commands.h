#pragma once
// Sub-commands of tandrel-cli. Each gets the arguments after its own name and returns the exit
// code. The help texts begin with the usage line; those of the sub-commands that run in the Qt
// helper (cli/qt_helper.h) are in helper_command_help.cpp, the others beside their command.

#include <string>
#include <vector>

namespace tandrel {
struct SearchJobOutcome;
}

namespace tandrel::cli {

// Writes the hits of `search --save FILE` as SAVE TXT does, with the Japanese line that says how
// many were saved or why not; false when not saved. Built on the list-file writer, which uses
// Qt's file layer: only the Qt helper has one (search_save.cpp).
using SearchHitsSaver = bool (*)(const std::string& file, const SearchJobOutcome& outcome);
bool save_search_hits(const std::string& file, const SearchJobOutcome& outcome);

// Without a saver, `--save` hands the whole command over to the Qt helper before searching.
int run_search_command(const std::vector<std::string>& args, SearchHitsSaver save);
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
