#pragma once
// The optional PDF and video back-ends, loaded on first use so that MuPDF and OpenCV stay out
// of start-up and out of binaries that never render a PDF or a video.

#include <optional>
#include <string>

#include <QImage>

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

// Any thread. Load the module on the first call (once) and tell whether it is usable; a module
// that cannot be loaded switches its capability off for the rest of the run.
bool pdf_module_loaded();
bool video_module_loaded();

// Any thread. Unavailable when the module cannot be loaded.
ModuleRender render_pdf_first_page(const std::string& path);
ModuleRender read_video_first_frame(const std::string& path);

// Where a module file is looked for, in order: <exe dir>/modules, <exe dir>/../lib/tandrel,
// the build tree's module folder. Empty when none holds it.
std::string find_module_file(const std::string& file_name);

}  // namespace tandrel
