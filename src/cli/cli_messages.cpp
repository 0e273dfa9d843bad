/*
 * Builds the shared message texts of tandrel-cli and writes each error as one line to standard
 * error. The texts are Japanese, and the option or path is appended as given.
 */
#include "cli/cli_messages.h"

#include <cstdio>

namespace tandrel::cli {

void print_error(std::string_view subcommand, std::string_view message) {
  std::string line = "tandrel-cli";
  // An empty sub-command gives "tandrel-cli: message" with no double space.
  if (!subcommand.empty()) line.append(" ").append(subcommand);
  line.append(": ").append(message).append("\n");
  // One fwrite carries the whole line, so the prefix and the message are written together.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string unknown_option_message(std::string_view option) {
  return "不明なオプションです: " + std::string(option);
}

std::string missing_value_message(std::string_view option) {
  return std::string(option) + " には値が必要です";
}

std::string unreadable_list_message(std::string_view list_file) {
  return "リストファイルを読めません: " + std::string(list_file);
}

std::string list_and_paths_message() { return "--list FILE とパスは同時に指定できません"; }

std::string cannot_write_message(std::string_view path, std::string_view reason) {
  return "書き込めません: " + std::string(path) + ": " + std::string(reason);
}

}  // namespace tandrel::cli
