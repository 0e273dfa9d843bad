#include "cli/cli_application.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace tandrel::cli {
namespace {

// Qt's own diagnostics ("QStandardPaths: XDG_RUNTIME_DIR not set...", plug-in notes) are English
// and meant for developers; tandrel-cli writes its own Japanese lines with fprintf and never
// through Qt's message functions. Only a fatal message, which ends the process, is kept.
void drop_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

void silence_qt_messages() { qInstallMessageHandler(drop_qt_messages); }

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
