#pragma once
// Detection of the optional capabilities (core/capabilities.h), run by the shell at start-up.

namespace tandrel {

// Start-up, main thread, after the QApplication exists and before the main window: sets every
// flag and prints a "Warning: " line on standard output for a missing spreadsheet writer, trash
// facility or PDF renderer.
void detect_capabilities();

}  // namespace tandrel
