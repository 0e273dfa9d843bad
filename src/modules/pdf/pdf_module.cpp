// libtandrel_pdf.so: renders the first page of a PDF with MuPDF. Loaded by the core on first use.
//
// Threads: one base context with a mutex per MuPDF lock, created once; every call clones it and
// owns its own document, page and pixmap, so calls run in parallel without further locking.
// fz_try is setjmp-based: the try blocks below hold only plain pointers and never return early.

#include "modules/module_abi.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex mupdf_locks[FZ_LOCK_MAX];

void lock_mupdf(void*, int lock) { mupdf_locks[lock].lock(); }
void unlock_mupdf(void*, int lock) { mupdf_locks[lock].unlock(); }

// A page whose half-size rendering would have a longer side above this many pixels (a poster,
// or a hostile MediaBox of millions of points) is rendered at the scale that gives exactly this
// side instead: a 50,000-pixel square pixmap takes 7.5 GB and minutes to clear. Every box asked
// for is far smaller, so the fitted thumbnail is the same.
constexpr float MAX_RENDER_SIDE = 4096.0f;

// MuPDF writes its warnings to standard error by default; the caller reports failures itself.
void ignore_message(void*, const char*) {}

fz_context* base_context() {
  static fz_context* base = [] {
    static fz_locks_context locks{nullptr, lock_mupdf, unlock_mupdf};
    fz_context* ctx = fz_new_context(nullptr, &locks, 64 << 20);
    if (!ctx) return ctx;
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx) {
      fz_drop_context(ctx);
      ctx = nullptr;
    }
    return ctx;
  }();
  return base;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int tandrel_pdf_render_first_page(
    const char* path, tandrel_raw_image* out, char* error, size_t error_size) {
  fz_context* base = base_context();
  if (!base) {
    std::snprintf(error, error_size, "cannot create MuPDF context");
    return TANDREL_RENDER_ERROR;
  }
  fz_context* ctx = fz_clone_context(base);
  if (!ctx) {
    std::snprintf(error, error_size, "cannot clone MuPDF context");
    return TANDREL_RENDER_ERROR;
  }
  fz_document* volatile doc = nullptr;
  fz_page* volatile page = nullptr;
  fz_pixmap* volatile pixmap = nullptr;
  volatile int status = TANDREL_RENDER_NOTHING;
  fz_try(ctx) {
    doc = fz_open_document(ctx, path);
    if (fz_count_pages(ctx, doc) > 0) {
      // Without the password MuPDF still lays the pages out but cannot decrypt their content,
      // and would paint a blank page. (A document with only an owner password opens: the
      // check tries the empty user password.)
      if (fz_needs_password(ctx, doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "document is encrypted");
      page = fz_load_page(ctx, doc, 0);
      const fz_rect bounds = fz_bound_page(ctx, page);
      const float longer = std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
      const float scale = longer * 0.5f > MAX_RENDER_SIDE ? MAX_RENDER_SIDE / longer : 0.5f;
      pixmap = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_rgb(ctx), 0);
      status = TANDREL_RENDER_OK;
    }
  }
  fz_always(ctx) {
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
  }
  fz_catch(ctx) {
    std::snprintf(error, error_size, "%s", fz_caught_message(ctx));
    status = TANDREL_RENDER_ERROR;
  }
  if (status == TANDREL_RENDER_OK) {
    const int w = fz_pixmap_width(ctx, pixmap);
    const int h = fz_pixmap_height(ctx, pixmap);
    const int n = fz_pixmap_components(ctx, pixmap);
    const int channels = fz_pixmap_alpha(ctx, pixmap) ? 4 : 3;
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(w) * size_t(h) * channels));
    if (w <= 0 || h <= 0 || n != channels || !pixels) {
      std::free(pixels);
      std::snprintf(error, error_size, "unexpected rendering (%dx%d, %d components)", w, h, n);
      status = TANDREL_RENDER_ERROR;
    } else {
      for (int y = 0; y < h; ++y)
        std::memcpy(pixels + size_t(y) * w * channels, samples + y * stride, size_t(w) * channels);
      *out = tandrel_raw_image{w, h, channels, pixels};
    }
  }
  fz_drop_pixmap(ctx, pixmap);
  fz_drop_context(ctx);
  return status;
}

}  // extern "C"
