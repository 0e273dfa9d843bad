#include "cli/qt_messages.h"

#include <QString>
#include <QtGlobal>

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

}  // namespace tandrel::cli
