/*
 * Turns an errno value into the shared system-error text, as a QString.
 */
#include "fileops/fs_reason.h"

#include "core/system_error_text.h"

namespace tandrel {

QString fs_reason(int error) { return QString::fromStdString(system_error_text(error)); }

}  // namespace tandrel
