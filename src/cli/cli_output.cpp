#include "cli/cli_output.h"

#include "platform/exit_cleanup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tandrel::cli {
namespace {

// After releasing children and temporary folders, it restores SIGPIPE's default action and raises
// it, so the process ends by the signal itself. _Exit with 128 + SIGPIPE, the exit code a shell
// reports for that signal, runs only if raise returns.
[[noreturn]] void end_on_closed_pipe() {
  release_before_exit();
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);
}

}  // namespace

void write_or_end(std::FILE* stream, const void* data, std::size_t size) {
  if (size == 0) return;
  // errno is cleared first so that an EPIPE left from an earlier call does not end the program.
  errno = 0;
  if (std::fwrite(data, 1, size, stream) != size && errno == EPIPE) end_on_closed_pipe();
}

bool flush_or_end(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) == 0) return true;
  if (errno == EPIPE) end_on_closed_pipe();
  return false;
}

void print_usage_line(const char* help, std::FILE* stream) {
  // Text without a line feed is printed whole, followed by one line feed.
  const char* end = std::strchr(help, '\n');
  const std::size_t length = end ? std::size_t(end - help) : std::strlen(help);
  std::fwrite(help, 1, length, stream);
  std::fputc('\n', stream);
}

}  // namespace tandrel::cli
