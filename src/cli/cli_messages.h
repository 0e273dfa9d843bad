#pragma once
// The error messages that several sub-commands of tandrel-cli share, and the one way they reach
// standard error ("tandrel-cli SUBCOMMAND: message"), so each text is written once.

#include <string>
#include <string_view>

namespace tandrel::cli {

// Writes "tandrel-cli: MESSAGE" (no sub-command) or "tandrel-cli SUBCOMMAND: MESSAGE" and a line
// feed to standard error.
void print_error(std::string_view subcommand, std::string_view message);

std::string unknown_option_message(std::string_view option);
std::string missing_value_message(std::string_view option);
std::string unreadable_list_message(std::string_view list_file);
// For `--list FILE` given together with paths.
std::string list_and_paths_message();
// `reason` says why, in the user's words.
std::string cannot_write_message(std::string_view path, std::string_view reason);

}  // namespace tandrel::cli
