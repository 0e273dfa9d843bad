// The Tandrel desktop application. `tandrel [DIR]...` starts with up to five folders in the
// search form (what a file manager's "open with" passes).

#include "app/application.h"
#include "app/folder_arguments.h"
#include "app/main_window.h"
#include "core/terminal.h"
#include "platform/exit_cleanup.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef TANDREL_VERSION
#define TANDREL_VERSION "unknown"
#endif

namespace {

// Also the source of the manual page (cmake/make_man_page.cmake).
const char* const HELP_TEXT =
    "usage: tandrel [DIR]...\n"
    "\n"
    "Tandrel は大きなフォルダツリーからファイルを名前で探し、見つかったファイルを整理する\n"
    "デスクトップアプリケーションです。DIR を渡すと、検索フォームのフォルダ欄に上から順に\n"
    "入れて起動します (最大 5 つ。フォルダでないものと 6 つ目以降は、理由を端末欄に出して\n"
    "無視します)。\n"
    "\n"
    "  --help, -h     この説明を表示します\n"
    "  --version      バージョンを表示します\n"
    "\n"
    "検索フォームの内容は作業フォルダの autosave_settings.json に保存され、次の起動で戻ります。\n"
    "同じ検索や書き出しをシェルから行うには tandrel-cli を使います (tandrel-cli --help)。\n";

// `--help` and `--version` answer before any window or display is needed; null otherwise.
const char* information_asked(int argc, char** argv) {
  if (argc != 2) return nullptr;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return HELP_TEXT;
  if (std::strcmp(argv[1], "--version") == 0) return "tandrel " TANDREL_VERSION "\n";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = information_asked(argc, argv))
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 2;
  // Before any thread starts, so that an interrupt never leaves a child or temporary folder.
  tandrel::install_interrupt_cleanup();
  // QApplication takes its own options (-platform, -style ...) out of argv; the rest are ours.
  QApplication app(argc, argv);
  const tandrel::FolderArguments folders =
      tandrel::sort_folder_arguments(std::vector<std::string>(argv + 1, argv + argc));
  std::unique_ptr<tandrel::MainWindow> window(tandrel::start_application(app));
  // After the autosave: the folders given replace what it restored into their entries.
  tandrel::FormState state = window->form_state();
  tandrel::apply_folder_arguments(folders, state);
  window->set_form_state(state);
  for (const std::string& line : folders.ignored_lines) tandrel::write_to_terminal(line);
  // Smoke tests of an installed copy: start fully, then close the way the user does.
  if (qEnvironmentVariableIsSet("TANDREL_CLOSE_AFTER_START"))
    QTimer::singleShot(0, window.get(), [&window] { window->close(); });
  return app.exec();
}
