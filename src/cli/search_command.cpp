#include "cli/commands.h"

namespace tandrel::cli {

int run_search_command(const std::vector<std::string>&) { return 2; }
int run_content_command(const std::vector<std::string>&) { return 2; }

}  // namespace tandrel::cli
