/*
 * Keeps pixmaps in a list ordered by use, most recent first, plus a map from path to list node, so
 * a hit moves to the front in constant time and eviction takes from the back. bytes_ stays the sum
 * of entry costs.
 */
#include "thumbs/image_cache.h"

#include <algorithm>

namespace tandrel {

std::size_t ImageCache::cost(const QPixmap& pixmap) {
  // Pixels times bytes per pixel, depth below 8 counted as one byte: 100x50 at depth 32 costs
  // 20000.
  return std::size_t(pixmap.width()) * std::size_t(pixmap.height()) *
         std::size_t(std::max(pixmap.depth(), 8) / 8);
}

const QPixmap* ImageCache::find(const std::string& path) {
  const auto it = index_.find(path);
  if (it == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, it->second);
  return &it->second->pixmap;
}

void ImageCache::erase(std::list<Entry>::iterator it) {
  bytes_ -= it->cost;
  index_.erase(it->path);
  entries_.erase(it);
}

void ImageCache::store(const std::string& path, const QPixmap& pixmap) {
  if (const auto it = index_.find(path); it != index_.end()) erase(it->second);
  const std::size_t entry_cost = cost(pixmap);
  // The old entry is already gone here, so an oversized replacement leaves nothing stored for the
  // path.
  if (entry_cost > byte_limit_) return;
  while (!entries_.empty() && bytes_ + entry_cost > byte_limit_) erase(std::prev(entries_.end()));
  entries_.push_front(Entry{path, pixmap, entry_cost});
  // List iterators survive splices and other erases, which the index relies on.
  index_[path] = entries_.begin();
  bytes_ += entry_cost;
}

void ImageCache::clear() {
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

}  // namespace tandrel
