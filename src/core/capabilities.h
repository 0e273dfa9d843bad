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

// Set once at start-up by the shell (app/capability_detection.h); read from any thread.
Capabilities& capabilities();

}  // namespace tandrel
