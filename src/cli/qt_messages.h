#pragma once
// Qt's own diagnostics in tandrel-cli and its picture helper. Main thread.

namespace tandrel::cli {

// Routes Qt's own diagnostics away from standard error for the rest of the process, so that
// tandrel-cli prints only its own lines. Called by main() before any sub-command runs.
void silence_qt_messages();

}  // namespace tandrel::cli
