#pragma once
// Sub-commands of tandrel-cli. Each gets the arguments after its own name and returns the exit code.

#include <string>
#include <vector>

namespace tandrel::cli {

int run_search_command(const std::vector<std::string>& args);
int run_content_command(const std::vector<std::string>& args);
int run_thumb_command(const std::vector<std::string>& args);
int run_excel_command(const std::vector<std::string>& args);
int run_list_command(const std::vector<std::string>& args);

}  // namespace tandrel::cli
