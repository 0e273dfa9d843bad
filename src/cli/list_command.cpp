// `tandrel-cli list`: a list file read as LOAD TXT reads it, its info records on standard output.

#include "cli/commands.h"

#include <cstdio>
#include <optional>

#include "results/list_file.h"

namespace tandrel::cli {

int run_list_command(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  bool nul_terminated = false;
  for (const std::string& arg : args) {
    if (arg == "-0" && !nul_terminated) {
      nul_terminated = true;
    } else if (!file && !arg.empty()) {
      file = arg;
    } else {
      file.reset();
      break;
    }
  }
  if (!file) {
    std::fputs("usage: tandrel-cli list FILE [-0]\n", stderr);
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
  for (const std::string& record : list.infos) {
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fputc(terminator, stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace tandrel::cli
