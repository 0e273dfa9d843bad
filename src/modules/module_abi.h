#pragma once
// The C interface between the core and the loadable back-ends (libtandrel_pdf.so,
// libtandrel_video.so). Plain C so that the core never sees MuPDF or OpenCV headers and a module
// can be absent at run time. Every function may be called from any thread, in parallel.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TANDREL_MODULE_ABI_VERSION 1

// Tightly packed 8-bit pixels, row after row (stride = width * channels), channels 3 (RGB) or
// 4 (RGBA, not premultiplied). Allocated by the module; released with the module's free function.
typedef struct tandrel_raw_image {
  int width;
  int height;
  int channels;
  unsigned char* pixels;
} tandrel_raw_image;

// Results of the render functions.
enum {
  TANDREL_RENDER_OK = 1,       // *out holds an image
  TANDREL_RENDER_NOTHING = 0,  // no page / no frame; nothing to report
  TANDREL_RENDER_ERROR = -1    // failure; `error` holds its message (UTF-8, NUL-terminated)
};

typedef int (*tandrel_module_abi_version_fn)(void);
typedef int (*tandrel_render_fn)(const char* path, tandrel_raw_image* out, char* error,
                                 size_t error_size);
typedef void (*tandrel_free_image_fn)(tandrel_raw_image* image);

// Exported by both modules.
#define TANDREL_SYMBOL_ABI_VERSION "tandrel_module_abi_version"
#define TANDREL_SYMBOL_FREE_IMAGE "tandrel_free_image"
// libtandrel_pdf.so: the first page at 0.5 x 0.5 (a page beyond 8192 points at the scale that
// makes its longer side 4096 pixels), RGB.
#define TANDREL_SYMBOL_PDF_RENDER "tandrel_pdf_render_first_page"
// libtandrel_video.so: the first frame, RGB.
#define TANDREL_SYMBOL_VIDEO_RENDER "tandrel_video_first_frame"

#ifdef __cplusplus
}
#endif
