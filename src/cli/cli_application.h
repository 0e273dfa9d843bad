#pragma once
// The Qt application object a sub-command needs: image plug-ins (WebP, TIFF) are found through
// it, and labels need a GUI application's font database. Main thread of tandrel-cli-qt.

#include <memory>

#include <QCoreApplication>

namespace tandrel::cli {

enum class QtNeeds { Core, OffscreenGui };

// Routes Qt's own diagnostics away from standard error for the rest of the process, so that
// tandrel-cli prints only its own lines. Called by main() before any sub-command runs (tandrel-cli
// itself links no Qt).
void silence_qt_messages();

// A new application object, or null when one exists already (tests that call a sub-command from
// their own process). The caller keeps it alive while the sub-command runs.
std::unique_ptr<QCoreApplication> make_cli_application(QtNeeds needs);

}  // namespace tandrel::cli
