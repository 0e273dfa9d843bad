// tandrel-cli: the search engine, the content matcher, the thumbnail engine, the Excel export and
// list files from a shell. The sub-commands built on Qt run in the Qt helper (cli/qt_helper.h),
// so that this program links no Qt and a search starts at the pace of find.

#include "cli/cli_messages.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/qt_helper.h"
#include "platform/exit_cleanup.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifndef TANDREL_VERSION
#define TANDREL_VERSION "unknown"
#endif

namespace {

using Runner = int (*)(const std::vector<std::string>&);

struct Subcommand {
  std::string_view name;
  Runner run;  // null: the sub-command runs in the Qt helper
  const char* help;
};

// Each sub-command's help begins with its usage line.
const Subcommand SUBCOMMANDS[] = {
    {"search", [](const std::vector<std::string>& args) {
       return tandrel::cli::run_search_command(args, nullptr);
     }, tandrel::cli::SEARCH_HELP},
    {"content", tandrel::cli::run_content_command, tandrel::cli::CONTENT_HELP},
    {"thumb", nullptr, tandrel::cli::THUMB_HELP},
    {"excel", nullptr, tandrel::cli::EXCEL_HELP},
    {"list", nullptr, tandrel::cli::LIST_HELP},
    {"map", nullptr, tandrel::cli::MAP_HELP},
    {"undo", nullptr, tandrel::cli::UNDO_HELP},
    {"dupes", nullptr, tandrel::cli::DUPES_HELP},
};

bool is_help_option(std::string_view arg) { return arg == "--help" || arg == "-h"; }

void print_usage(std::FILE* stream) {
  for (const Subcommand& command : SUBCOMMANDS) tandrel::cli::print_usage_line(command.help, stream);
  std::fputs("       tandrel-cli --help | --version | SUBCOMMAND --help\n", stream);
}

int print_text(const std::string& text) {
  tandrel::cli::write_or_end(stdout, text.data(), text.size());
  return tandrel::cli::flush_or_end(stdout) ? 0 : 2;
}

int print_overview() {
  std::string text =
      "tandrel-cli: Tandrel の検索エンジン・内容照合・サムネイル・Excel 書き出し・リストファイル・\n"
      "フォルダマップ・ファイル操作の取り消し・重複チェックをシェルから使います。\n\n";
  for (const Subcommand& command : SUBCOMMANDS) {
    const char* end = std::strchr(command.help, '\n');
    text.append(command.help, end ? std::size_t(end - command.help + 1) : std::strlen(command.help));
  }
  text +=
      "\n"
      "  --help, -h     この説明を表示します\n"
      "  --version      バージョンを表示します\n"
      "  SUBCOMMAND --help  サブコマンドの全オプションを表示します\n"
      "\n"
      "終了コード: 0 成功、2 使い方の誤りまたは失敗 (サブコマンドごとの説明も参照)。\n";
  return print_text(text);
}

int usage_error(const std::string& message) {
  tandrel::cli::print_error({}, message);
  print_usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output pipe shows up as EPIPE and ends the program quietly in write_or_end, after
  // the cleanup a signal death would skip.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return usage_error("サブコマンドがありません");
  const std::string_view first = argv[1];
  if (is_help_option(first) || first == "help") return print_overview();
  if (first == "--version" || first == "-V") return print_text("tandrel-cli " TANDREL_VERSION "\n");
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const Subcommand& command : SUBCOMMANDS) {
    if (command.name != first) continue;
    if (!args.empty() && is_help_option(args.front())) return print_text(command.help);
    if (!command.run) return tandrel::cli::run_in_qt_helper(first, args);
    // Ctrl+C or a kill must not leave a `find` or a temporary folder behind. (The Qt helper
    // installs its own: a handler does not survive the exec.)
    tandrel::install_interrupt_cleanup();
    return command.run(args);
  }
  return usage_error(first.substr(0, 1) == "-" ? tandrel::cli::unknown_option_message(first)
                                               : "不明なサブコマンドです: " + std::string(first));
}
