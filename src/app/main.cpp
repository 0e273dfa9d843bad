// The Tandrel desktop application. `tandrel [DIR]...` starts with up to five folders in the
// search form (what a file manager's "open with" passes).

#include "app/application.h"
#include "app/folder_arguments.h"
#include "app/main_window.h"
#include "core/terminal.h"
#include "platform/exit_cleanup.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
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
