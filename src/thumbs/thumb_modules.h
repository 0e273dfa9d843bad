#pragma once
// The optional PDF and video back-ends. The application loads them on a worker right after its
// main window is shown, so that a module that is there but cannot be loaded is reported at
// start-up while the first paint stays fast; other programs load them at first use. MuPDF and
// OpenCV stay out of binaries that never render a PDF or a video.

#include <optional>
#include <string>

#include <QImage>

#include "platform/module_files.h"

namespace tandrel {

// Start-up, main thread, before any worker runs: sets the PDF and video capability flags from
// whether the module files are present (cheap: nothing is loaded) and prints the "Warning: "
// line on standard output when the PDF module is missing.
void probe_optional_modules();

// Main thread, before any worker runs (it sets an environment variable): keeps FFmpeg's own
// messages about unreadable videos off standard error. probe_optional_modules calls it.
void quiet_module_messages();

// What a back-end call gave. `image` is RGB888 when `status` is Rendered.
struct ModuleRender {
  enum class Status { Unavailable, Nothing, Rendered, Error };
  Status status = Status::Unavailable;
  QImage image;
  std::string error;
};

// Main thread, once the main window is shown: loads both modules (those whose files are there)
// on a worker. A module file that cannot be loaded prints a "Warning: " line on standard output
// and switches its capability off. Without a thread to spare the modules load at first use.
void start_loading_optional_modules();

// Any thread: returns once the load started above has finished (at once if none was started).
void wait_for_optional_modules();

// Tests: module files are looked for in `folder` only (empty: the usual places again), and the
// next use loads them afresh. Only while no worker renders.
void set_module_folder_for_testing(const std::string& folder);

// Any thread. Load the module on the first call (once; a call while another thread loads waits
// for it) and tell whether it is usable; a module that cannot be loaded switches its capability
// off for the rest of the run and prints its "Warning: " line.
bool pdf_module_loaded();
bool video_module_loaded();

// Any thread. Unavailable when the module cannot be loaded.
ModuleRender render_pdf_first_page(const std::string& path);
ModuleRender read_video_first_frame(const std::string& path);

}  // namespace tandrel
