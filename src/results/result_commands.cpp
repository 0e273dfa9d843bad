/*
 * Keeps one handler slot per command in a static table created on first use. Features install
 * handlers there and windows run them, without either knowing the other.
 */
#include "results/result_commands.h"

#include <array>
#include <cstddef>

namespace tandrel {
namespace {

std::array<ResultCommandHandler, static_cast<std::size_t>(ResultCommand::Count)>& handlers() {
  static std::array<ResultCommandHandler, static_cast<std::size_t>(ResultCommand::Count)> table;
  return table;
}

}  // namespace

void set_result_command_handler(ResultCommand command, ResultCommandHandler handler) {
  // at() throws std::out_of_range for Count or any value outside the enum.
  handlers().at(static_cast<std::size_t>(command)) = std::move(handler);
}

bool has_result_command_handler(ResultCommand command) {
  return static_cast<bool>(handlers().at(static_cast<std::size_t>(command)));
}

void run_result_command(ResultCommand command, SearchResultWindow& window) {
  // A copy: a handler may install another one while it runs.
  const ResultCommandHandler handler = handlers().at(static_cast<std::size_t>(command));
  if (handler) handler(window);
}

}  // namespace tandrel
