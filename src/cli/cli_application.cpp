#include "cli/cli_application.h"

#include "cli/qt_messages.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace tandrel::cli {

std::unique_ptr<QCoreApplication> make_cli_application(QtNeeds needs) {
  if (QCoreApplication::instance()) return nullptr;
  silence_qt_messages();
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 1;
  static char name[] = "tandrel-cli";
  static char* argv[] = {name, nullptr};
  if (needs == QtNeeds::Core) return std::make_unique<QCoreApplication>(argc, argv);
  // No window is ever shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace tandrel::cli
