#pragma once
// A path-to-pixmap cache bounded by memory, evicting the least recently used entry. Main thread
// only (it holds QPixmaps); no lock.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include <QPixmap>

namespace tandrel {

class ImageCache final {
 public:
  explicit ImageCache(std::size_t byte_limit) : byte_limit_(byte_limit) {}
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The entry, marked as most recently used; nullptr when absent. Valid until the next store.
  const QPixmap* find(const std::string& path);
  bool contains(const std::string& path) const { return index_.count(path) != 0; }

  // Inserts or replaces, then evicts least recently used entries until the bound holds again;
  // an entry larger than the whole bound is not kept.
  void store(const std::string& path, const QPixmap& pixmap);
  void clear();

  std::size_t size() const { return index_.size(); }
  std::size_t bytes() const { return bytes_; }
  std::size_t byte_limit() const { return byte_limit_; }

  static std::size_t cost(const QPixmap& pixmap);

 private:
  struct Entry {
    std::string path;
    QPixmap pixmap;
    std::size_t cost;
  };
  void erase(std::list<Entry>::iterator it);

  std::size_t byte_limit_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace tandrel
