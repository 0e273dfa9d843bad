#pragma once
// The two process-wide image caches and the preview request counter.
//
// PREVIEW_CACHE: path -> the 500 x 500 preview; filled only by the preview pane's apply task.
// GALLERY_CACHE: path -> the file's latest gallery tile; filled by the gallery's tile task
// (store_gallery_tile), read by the preview pane as its placeholder.
// Both live for the whole run, main thread only, and are bounded by memory (least recently used
// entries go first) so that browsing tens of thousands of photos cannot exhaust memory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "thumbs/image_cache.h"

namespace tandrel {

inline constexpr std::size_t PREVIEW_CACHE_BYTES = std::size_t(256) << 20;
inline constexpr std::size_t GALLERY_CACHE_BYTES = std::size_t(128) << 20;

extern ImageCache& PREVIEW_CACHE;
extern ImageCache& GALLERY_CACHE;

// Written by the main thread (one increment per preview request), read by load workers.
extern std::atomic<std::uint64_t> current_preview_task_id;

// The gallery's tile task: replaces any earlier tile of the same path. Main thread.
void store_gallery_tile(const std::string& path, const QPixmap& tile);

}  // namespace tandrel
