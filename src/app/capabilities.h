#pragma once
// Optional capabilities, detected once at start. Tests may switch them off.

#include <atomic>

namespace tandrel {

struct Capabilities {
  std::atomic<bool> xlsx_available{true};
  std::atomic<bool> trash_available{true};
  std::atomic<bool> image_support{true};
  std::atomic<bool> video_support{true};
  std::atomic<bool> pdf_render_available{true};
};

Capabilities& capabilities();

// Start-up, main thread, after the QApplication exists and before the main window: sets every
// flag and prints a "Warning: " line on standard output for a missing spreadsheet writer, trash
// facility or PDF renderer.
void detect_capabilities();

}  // namespace tandrel
