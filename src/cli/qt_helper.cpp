/*
 * Finds tandrel-cli-qt the way loadable modules are found and execs it with the same arguments,
 * with the sub-command name put back in front of them.
 */
#include "cli/qt_helper.h"

#include <unistd.h>

#include <cerrno>

#include "cli/cli_messages.h"
#include "core/system_error_text.h"
#include "platform/module_files.h"

namespace tandrel::cli {

int run_in_qt_helper(std::string_view subcommand, const std::vector<std::string>& args) {
  std::string helper = find_module_file(QT_HELPER);
  if (helper.empty()) {
    print_error(subcommand, std::string("このサブコマンドを実行する ") + QT_HELPER +
                                " が見つかりません。Tandrel をインストールし直してください");
    return 2;
  }
  std::string name(subcommand);
  std::vector<char*> argv;
  // The helper path, the sub-command, the arguments and a terminating null: hence size + 3.
  argv.reserve(args.size() + 3);
  argv.push_back(helper.data());
  argv.push_back(name.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(helper.c_str(), argv.data());
  // execv returns only on failure; errno is saved before print_error can change it.
  const int error = errno;
  print_error(subcommand, "このサブコマンドを実行するプログラムを起動できません: " + helper + " (" +
                              system_error_text(error) + ")");
  return 2;
}

}  // namespace tandrel::cli
