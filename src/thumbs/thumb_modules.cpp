#include "thumbs/thumb_modules.h"

#include "app/capabilities.h"
#include "modules/module_abi.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace tandrel {
namespace {

constexpr const char* PDF_MODULE = "libtandrel_pdf.so";
constexpr const char* VIDEO_MODULE = "libtandrel_video.so";

// One loaded back-end. Loaded once (under the once_flag) and never unloaded: MuPDF and OpenCV
// keep thread-local state that must outlive every worker.
struct Module {
  std::once_flag once;
  tandrel_render_fn render = nullptr;
  tandrel_free_image_fn free_image = nullptr;
};

Module& pdf_module() {
  static Module module;
  return module;
}

Module& video_module() {
  static Module module;
  return module;
}

void load(Module& module, const char* file_name, const char* render_symbol) {
  const std::string path = find_module_file(file_name);
  if (path.empty()) return;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "%s\n", dlerror());
    return;
  }
  auto version = reinterpret_cast<tandrel_module_abi_version_fn>(
      dlsym(handle, TANDREL_SYMBOL_ABI_VERSION));
  auto render = reinterpret_cast<tandrel_render_fn>(dlsym(handle, render_symbol));
  auto free_image =
      reinterpret_cast<tandrel_free_image_fn>(dlsym(handle, TANDREL_SYMBOL_FREE_IMAGE));
  if (!version || version() != TANDREL_MODULE_ABI_VERSION || !render || !free_image) return;
  module.render = render;
  module.free_image = free_image;
}

bool ensure_loaded(Module& module, const char* file_name, const char* render_symbol,
                   std::atomic<bool>& capability) {
  std::call_once(module.once, [&] { load(module, file_name, render_symbol); });
  if (!module.render) capability = false;
  return module.render != nullptr;
}

ModuleRender call(Module& module, const char* file_name, const char* render_symbol,
                  std::atomic<bool>& capability, const std::string& path) {
  ModuleRender result;
  if (!ensure_loaded(module, file_name, render_symbol, capability)) return result;
  tandrel_raw_image raw{};
  char error[1024] = {0};
  const int status = module.render(path.c_str(), &raw, error, sizeof error);
  if (status == TANDREL_RENDER_ERROR) {
    result.status = ModuleRender::Status::Error;
    result.error = error;
  } else if (status == TANDREL_RENDER_OK && raw.pixels && raw.width > 0 && raw.height > 0 &&
             (raw.channels == 3 || raw.channels == 4)) {
    const QImage view(raw.pixels, raw.width, raw.height, qsizetype(raw.width) * raw.channels,
                      raw.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    result.image = view.copy();
    result.status = result.image.isNull() ? ModuleRender::Status::Error
                                          : ModuleRender::Status::Rendered;
    if (result.image.isNull()) result.error = "out of memory";
  } else {
    result.status = ModuleRender::Status::Nothing;
  }
  if (raw.pixels) module.free_image(&raw);
  return result;
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::string find_module_file(const std::string& file_name) {
  std::vector<std::filesystem::path> dirs;
  const auto exe_dir = executable_dir();
  if (!exe_dir.empty()) {
    dirs.push_back(exe_dir / "modules");
    dirs.push_back(exe_dir / ".." / "lib" / "tandrel");
  }
#ifdef TANDREL_MODULE_DIR
  dirs.emplace_back(TANDREL_MODULE_DIR);
#endif
  for (const auto& dir : dirs) {
    std::error_code ec;
    const auto candidate = dir / file_name;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

void quiet_module_messages() {
  // OpenCV applies this level to FFmpeg when it opens a file; -8 is AV_LOG_QUIET.
  setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
}

void probe_optional_modules() {
  quiet_module_messages();
  auto& caps = capabilities();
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

bool pdf_module_loaded() {
  return ensure_loaded(pdf_module(), PDF_MODULE, TANDREL_SYMBOL_PDF_RENDER,
                       capabilities().pdf_render_available);
}

bool video_module_loaded() {
  return ensure_loaded(video_module(), VIDEO_MODULE, TANDREL_SYMBOL_VIDEO_RENDER,
                       capabilities().video_support);
}

ModuleRender render_pdf_first_page(const std::string& path) {
  return call(pdf_module(), PDF_MODULE, TANDREL_SYMBOL_PDF_RENDER,
              capabilities().pdf_render_available, path);
}

ModuleRender read_video_first_frame(const std::string& path) {
  return call(video_module(), VIDEO_MODULE, TANDREL_SYMBOL_VIDEO_RENDER,
              capabilities().video_support, path);
}

}  // namespace tandrel
