#pragma once
// The Qt application object a sub-command needs: image plug-ins (WebP, TIFF) are found through
// it, and labels need a GUI application's font database. Main thread of the picture helper.

#include <memory>

#include <QCoreApplication>

namespace tandrel::cli {

enum class QtNeeds { Core, OffscreenGui };

// A new application object, or null when one exists already (tests that call a sub-command from
// their own process). The caller keeps it alive while the sub-command runs.
std::unique_ptr<QCoreApplication> make_cli_application(QtNeeds needs);

}  // namespace tandrel::cli
