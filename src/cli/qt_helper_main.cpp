// tandrel-cli-qt: the sub-commands of tandrel-cli built on Qt, with the Qt, image and media
// libraries they link. tandrel-cli replaces itself by this program for them (cli/qt_helper.h);
// it is not started by hand. Its arguments are those of tandrel-cli: the sub-command and the
// sub-command's own arguments.

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/cli_application.h"
#include "platform/exit_cleanup.h"
#include "platform/module_files.h"

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Runner = int (*)(const std::vector<std::string>&);

struct Subcommand {
  std::string_view name;
  Runner run;
};

// `search` comes here only with --save.
const Subcommand SUBCOMMANDS[] = {
    {"search", [](const std::vector<std::string>& args) {
       return tandrel::cli::run_search_command(args, tandrel::cli::save_search_hits);
     }},
    {"thumb", tandrel::cli::run_thumb_command},
    {"excel", tandrel::cli::run_excel_command},
    {"list", tandrel::cli::run_list_command},
    {"map", tandrel::cli::run_map_command},
    {"undo", tandrel::cli::run_undo_command},
    {"dupes", tandrel::cli::run_dupes_command},
};

}  // namespace

int main(int argc, char** argv) {
  // As in tandrel-cli: a closed output pipe ends the program quietly in write_or_end.
  std::signal(SIGPIPE, SIG_IGN);
  tandrel::cli::silence_qt_messages();
  tandrel::look_for_modules_beside_this_program();
  const std::string_view first = argc < 2 ? std::string_view() : argv[1];
  for (const Subcommand& command : SUBCOMMANDS) {
    if (command.name != first) continue;
    // Ctrl+C or a kill must not leave a thumbnailer, a `find` or a temporary folder behind.
    tandrel::install_interrupt_cleanup();
    return command.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  tandrel::cli::print_error({}, "このプログラムは tandrel-cli が使います。tandrel-cli --help を"
                                "ご覧ください");
  return 2;
}
