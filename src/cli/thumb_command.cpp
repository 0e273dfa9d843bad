#include "cli/commands.h"

#include <cstdio>

namespace tandrel::cli {

int run_thumb_command(const std::vector<std::string>&) {
  std::fputs("thumb: not available yet\n", stderr);
  return 2;
}

}  // namespace tandrel::cli
