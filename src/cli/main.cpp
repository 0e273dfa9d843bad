// tandrel-cli: the search engine, the content matcher, the thumbnail engine and list files from a
// shell.

#include "cli/commands.h"
#include "platform/exit_cleanup.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* USAGE =
    "usage:\n"
    "  tandrel-cli search [--folder DIR]... [--keyword K]... [--exclude K]... [--mode AND|OR]\n"
    "                     [--size-min MB] [--size-max MB] [--start-date D] [--end-date D]\n"
    "                     [--no-subfolders] [--list FILE] [--content K] [--save FILE] [-0]\n"
    "  tandrel-cli content PATH KEYWORD\n"
    "  tandrel-cli thumb PATH EDGE OUT.png\n"
    "  tandrel-cli excel [--thumbnails] (--list FILE | PATH...) OUT.xlsx\n"
    "  tandrel-cli list FILE [-0]\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // Ctrl+C or a kill must not leave a thumbnailer, a `find` or a temporary folder behind.
  tandrel::install_interrupt_cleanup();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "search") return tandrel::cli::run_search_command(args);
  if (command == "content") return tandrel::cli::run_content_command(args);
  if (command == "thumb") return tandrel::cli::run_thumb_command(args);
  if (command == "excel") return tandrel::cli::run_excel_command(args);
  if (command == "list") return tandrel::cli::run_list_command(args);
  std::fputs(USAGE, stderr);
  return 2;
}
