// `tandrel-cli list`: a list file read as LOAD TXT reads it, its info records on standard output.

#include "cli/cli_messages.h"
#include "cli/cli_output.h"
#include "cli/commands.h"

#include <cstdio>
#include <optional>

#include "results/list_file.h"

namespace tandrel::cli {

int run_list_command(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  bool nul_terminated = false;
  std::optional<std::string> problem;
  for (const std::string& arg : args) {
    if (arg == "-0" && !nul_terminated) {
      nul_terminated = true;
    } else if (!file && !arg.empty()) {
      file = arg;
    } else {
      problem = arg.empty() ? "FILE が空です" : "余分な引数です: " + arg;
      break;
    }
  }
  if (!file && !problem) problem = "FILE がありません";
  if (problem) {
    print_error("list", *problem);
    print_usage_line(LIST_HELP, stderr);
    return 2;
  }
  const LoadedList list = read_list_file(*file);
  if (list.error) {
    std::fprintf(stderr, "%s\n", list.error->c_str());
    return 2;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const char terminator = nul_terminated ? '\0' : '\n';
  std::string record;
  for (std::size_t i = 0; i < list.size(); ++i) {
    record.clear();
    list.append_info(i, record);
    // Written apart: one more byte would make a record of a gigabyte grow into a second copy.
    write_or_end(stdout, record.data(), record.size());
    write_or_end(stdout, &terminator, 1);
  }
  return flush_or_end(stdout) ? 0 : 2;
}

}  // namespace tandrel::cli
