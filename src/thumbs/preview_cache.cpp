#include "thumbs/preview_cache.h"

namespace tandrel {

// Never destroyed: the caches hold QPixmaps, which must not outlive the application object in
// a static destructor.
ImageCache& PREVIEW_CACHE = *new ImageCache(PREVIEW_CACHE_BYTES);
ImageCache& GALLERY_CACHE = *new ImageCache(GALLERY_CACHE_BYTES);

std::atomic<std::uint64_t> current_preview_task_id{0};

void store_gallery_tile(const std::string& path, const QPixmap& tile) {
  GALLERY_CACHE.store(path, tile);
}

}  // namespace tandrel
