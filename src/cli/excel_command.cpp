// tandrel-cli excel [--thumbnails] (--list FILE | PATH...) OUT.xlsx: the workbook that "📊 EXCEL"
// writes for these files as rows, in the order given. Progress lines go to standard error.

#include "cli/cli_application.h"
#include "cli/commands.h"

#include "cli/cli_messages.h"
#include "cli/cli_output.h"

#include <QFile>

#include <cstdio>
#include <memory>

#include "cli/path_list.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "export/excel_export.h"
#include "thumbs/thumb_modules.h"

namespace tandrel::cli {

namespace {

const char* const EXCEL_USAGE = EXCEL_HELP;

// Progress sink for both the terminal sink and the export task: each line goes to standard error
// as UTF-8, leaving standard output untouched.
void print_line(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// Every argument mistake ends here: the message and the usage on standard error, and exit code 2.
int excel_usage_error(const std::string& message) {
  print_error("excel", message);
  print_usage_line(EXCEL_USAGE, stderr);
  return 2;
}

}  // namespace

int run_excel_command(const std::vector<std::string>& args) {
  bool with_thumbnails = false;
  std::optional<std::string> list_file;
  std::vector<std::string> operands;
  bool options_done = false;
  // Arguments before `--` may be options; `--` itself is dropped, and after it even `-x` is an
  // operand. A lone `-` is an operand because of the size check.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--thumbnails") {
      with_thumbnails = true;
    } else if (!options_done && arg == "--list") {
      if (i + 1 >= args.size()) return excel_usage_error(missing_value_message(arg));
      list_file = args[++i];
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return excel_usage_error(unknown_option_message(arg));
    } else {
      operands.push_back(arg);
    }
  }
  // The last operand is always the output, so at least one is needed; with --list it must be the
  // only operand, so `--list l.txt a.png out.xlsx` is refused.
  if (operands.empty()) return excel_usage_error("OUT.xlsx がありません");
  if (list_file && operands.size() != 1) return excel_usage_error(list_and_paths_message());
  ExcelExportJob job;
  job.with_thumbnails = with_thumbnails;
  job.save_path = operands.back();
  operands.pop_back();
  std::vector<std::string> paths = std::move(operands);
  if (list_file) {
    std::optional<std::vector<std::string>> listed = read_path_list(*list_file);
    if (!listed) {
      print_error("excel", unreadable_list_message(*list_file));
      return 2;
    }
    paths = std::move(*listed);
  }
  job.rows = export_rows_of_files(paths);

  // Only Qt Core is asked for, whereas the map command asks for an offscreen GUI.
  const auto app = make_cli_application(QtNeeds::Core);
  quiet_module_messages();
  set_terminal_sink(print_line);
  print_line(QStringLiteral("Excel作成開始... (サムネイル: %1)")
                 .arg(with_thumbnails ? QStringLiteral("ON") : QStringLiteral("OFF")));
  const std::optional<std::string> failure = run_export_task(job, print_line);
  process_ui_tasks();
  // An export failure exits with 1, apart from the 2 of a usage or list-file error.
  if (failure) {
    print_error("excel", "出力中にエラーが発生しました: " + *failure);
    return 1;
  }
  print_line(QStringLiteral("Excel保存完了: %1").arg(QFile::decodeName(job.save_path.c_str())));
  return 0;
}

}  // namespace tandrel::cli
