/*
 * Loads the optional PDF and video back-ends as shared libraries on demand and calls their render
 * functions. probe_optional_modules only checks that the files exist and sets the capability
 * flags. The first use, or start_loading_optional_modules on a detached thread, opens a library
 * once under its module's mutex, checks its interface version and resolves its symbols, and clears
 * the capability flag when that fails. call copies the back-end's pixels into a QImage and gives
 * the buffer back to the module's own free function.
 */
#include "thumbs/thumb_modules.h"

#include "core/capabilities.h"
#include "modules/module_abi.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

constexpr const char* PDF_MODULE = "libtandrel_pdf.so";
constexpr const char* VIDEO_MODULE = "libtandrel_video.so";

// One back-end, loaded at most once per run (a test may start over) and never unloaded: MuPDF
// and OpenCV keep thread-local state that must outlive every worker. `mutex` makes a first use
// wait while another thread loads.
struct Module {
  const char* file_name;
  const char* render_symbol;
  const char* warning;  // printf format for a file that is there but cannot be used
  std::mutex mutex;
  // Set before the first attempt, so a failed load is not retried on later calls.
  bool attempted = false;
  tandrel_render_fn render = nullptr;
  tandrel_free_image_fn free_image = nullptr;
};

Module& pdf_module() {
  static Module module{PDF_MODULE, TANDREL_SYMBOL_PDF_RENDER,
                       "Warning: PDF library (MuPDF) could not be loaded (%s). PDF thumbnails will "
                       "rely on the system's thumbnail cache.\n"};
  return module;
}

Module& video_module() {
  static Module module{VIDEO_MODULE, TANDREL_SYMBOL_VIDEO_RENDER,
                       "Warning: video library (OpenCV) could not be loaded (%s). Video thumbnails "
                       "will rely on the system's thumbnail cache.\n"};
  return module;
}

// Under module.mutex. A module file that is there but cannot be used (a missing or upgraded
// library, another version of the interface) prints its warning line.
void load(Module& module) {
  const std::string path = find_module_file(module.file_name);
  if (path.empty()) return;
  std::string problem;
  // RTLD_NOW resolves every symbol at once, so a library with missing dependencies fails here
  // rather than during a render. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    auto version = reinterpret_cast<tandrel_module_abi_version_fn>(
        dlsym(handle, TANDREL_SYMBOL_ABI_VERSION));
    auto render = reinterpret_cast<tandrel_render_fn>(dlsym(handle, module.render_symbol));
    auto free_image =
        reinterpret_cast<tandrel_free_image_fn>(dlsym(handle, TANDREL_SYMBOL_FREE_IMAGE));
    if (!version || !render || !free_image) {
      problem = path + ": not a Tandrel module";
    } else if (version() != TANDREL_MODULE_ABI_VERSION) {
      problem = path + ": interface version " + std::to_string(version()) + ", expected " +
                std::to_string(TANDREL_MODULE_ABI_VERSION);
    } else {
      module.render = render;
      module.free_image = free_image;
      return;
    }
  } else {
    const char* error = dlerror();
    // dlerror may return null; the path is then printed as the problem.
    problem = error ? error : path;
  }
  // Each module's warning is a format with one %s, which is filled with the problem.
  std::printf(module.warning, problem.c_str());
  std::fflush(stdout);
}

bool ensure_loaded(Module& module, std::atomic<bool>& capability) {
  std::lock_guard lock(module.mutex);
  if (!module.attempted) {
    module.attempted = true;
    load(module);
  }
  // Clears the capability on every call that finds no render function, so code reading
  // capabilities afterwards treats the module as unavailable.
  if (!module.render) capability = false;
  return module.render != nullptr;
}

ModuleRender call(Module& module, std::atomic<bool>& capability, const std::string& path) {
  ModuleRender result;
  if (!ensure_loaded(module, capability)) return result;
  tandrel_raw_image raw{};
  // Zeroed so the message stays terminated even if the module writes nothing; its size is passed
  // so the module can keep within it.
  char error[1024] = {0};
  const int status = module.render(path.c_str(), &raw, error, sizeof error);
  if (status == TANDREL_RENDER_ERROR) {
    result.status = ModuleRender::Status::Error;
    result.error = error;
  } else if (status == TANDREL_RENDER_OK && raw.pixels && raw.width > 0 && raw.height > 0 &&
             (raw.channels == 3 || raw.channels == 4)) {
    // Wraps the module's buffer without copying, with rows tightly packed at width×channels bytes;
    // a 640-wide RGB frame gives rows of 1920 bytes.
    const QImage view(raw.pixels, raw.width, raw.height, qsizetype(raw.width) * raw.channels,
                      raw.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The copy must be made before free_image below releases the module's buffer; a null copy
    // means the allocation failed.
    result.image = view.copy();
    result.status = result.image.isNull() ? ModuleRender::Status::Error
                                          : ModuleRender::Status::Rendered;
    if (result.image.isNull()) result.error = "out of memory";
  } else {
    // Any other status, and OK with no pixels, a zero size or a channel count other than 3 or 4,
    // count as nothing to show.
    result.status = ModuleRender::Status::Nothing;
  }
  // Freed whenever the module filled in pixels, including when the result was rejected.
  if (raw.pixels) module.free_image(&raw);
  return result;
}

}  // namespace

void quiet_module_messages() {
  // OpenCV applies this level to FFmpeg when it opens a file; -8 is AV_LOG_QUIET.
  setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
}

void probe_optional_modules() {
  quiet_module_messages();
  auto& caps = capabilities();
  // Only checks that the files exist; they are opened later, at first use or by
  // start_loading_optional_modules.
  caps.pdf_render_available = !find_module_file(PDF_MODULE).empty();
  caps.video_support = !find_module_file(VIDEO_MODULE).empty();
  if (!caps.pdf_render_available) {
    std::fputs(
        "Warning: PDF library (MuPDF) not found. PDF thumbnails will rely on the system's "
        "thumbnail cache.\n",
        stdout);
    std::fflush(stdout);
  }
}

bool pdf_module_loaded() { return ensure_loaded(pdf_module(), capabilities().pdf_render_available); }

bool video_module_loaded() { return ensure_loaded(video_module(), capabilities().video_support); }

ModuleRender render_pdf_first_page(const std::string& path) {
  return call(pdf_module(), capabilities().pdf_render_available, path);
}

ModuleRender read_video_first_frame(const std::string& path) {
  return call(video_module(), capabilities().video_support, path);
}

namespace {
std::mutex startup_load_mutex;
std::shared_future<void> startup_load;
}  // namespace

void start_loading_optional_modules() {
  auto done = std::make_shared<std::promise<void>>();
  try {
    std::thread([done] {
      auto& caps = capabilities();
      // Loads only the modules whose files probe_optional_modules found.
      if (caps.pdf_render_available) pdf_module_loaded();
      if (caps.video_support) video_module_loaded();
      done->set_value();
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread to spare: the modules load at their first use instead
  }
  std::lock_guard lock(startup_load_mutex);
  // The shared future is published after the thread has started; a wait that comes before this
  // finds no future and returns at once.
  startup_load = done->get_future().share();
}

void wait_for_optional_modules() {
  std::shared_future<void> load;
  {
    std::lock_guard lock(startup_load_mutex);
    load = startup_load;
  }
  // With no valid future (loading never started, or no thread could be made) there is nothing to
  // wait for.
  if (load.valid()) load.wait();
}

void set_module_folder_for_testing(const std::string& folder) {
  set_module_folder_override(folder);
  for (Module* module : {&pdf_module(), &video_module()}) {
    std::lock_guard lock(module->mutex);
    // Clearing attempted makes the next use load again from the new folder; libraries loaded
    // earlier stay loaded.
    module->attempted = false;
    module->render = nullptr;
    module->free_image = nullptr;
  }
}

}  // namespace tandrel
