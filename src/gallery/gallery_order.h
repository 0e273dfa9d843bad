#pragma once
// The order of a gallery's tiles over its items. The items are read once, when the gallery opens,
// and never change afterwards; a refresh sorts only the order (tile i shows item order[i]). So a
// sort moves 4-byte positions, never items, and the loader of an earlier refresh goes on reading
// the same items with its own copy of the order on its threads.
//
// The list is made in two steps, so that a gallery sorted by name never waits for a slow mount:
// first the paths with their names ranked by code points, then the same with the files'
// statuses (dates and sizes). A sort is then a stable radix sort of whole numbers, linear in the count, so that
// sorting hundreds of thousands of tiles costs the main thread a few milliseconds.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/gallery_items.h"

namespace tandrel {

// Tile i shows item order[i].
using GalleryOrder = std::vector<std::uint32_t>;

class GalleryItemList final {
 public:
  // Complete: names and statuses as given.
  explicit GalleryItemList(const std::vector<GalleryItem>& items);

  // The paths and their names, ranked, with no status yet: every item reads mtime 0 and size 0
  // until with_status. Quick, whatever the mount: nothing is asked of the file system.
  static std::shared_ptr<const GalleryItemList> named(const std::vector<std::string>& paths);
  // The same items with each path's status read as read_gallery_items reads it (several threads
  // for a large list); the paths and names are shared, not copied.
  std::shared_ptr<const GalleryItemList> with_status() const;
  // named(paths)->with_status().
  static std::shared_ptr<const GalleryItemList> read(const std::vector<std::string>& paths);

  std::size_t size() const { return names_->entries.size(); }
  bool has_status() const { return status_ != nullptr; }
  // Any thread: the list never changes once made.
  std::string_view path(std::size_t index) const;
  std::string_view name(std::size_t index) const;
  GalleryItem operator[](std::size_t index) const;

  // 0, 1, ... size() - 1: the items as the gallery received them.
  GalleryOrder opening_order() const;

  // Sorts `order` (positions in this list) by `key`: names by code points, dates and sizes as
  // numbers, largest first when `descending`. Stable in both directions: positions with equal
  // keys keep their relative order in `order`. Dates and sizes need the status.
  void sort(GalleryOrder& order, GallerySortKey key, bool descending) const;

 private:
  struct Entry {
    std::uint64_t start;        // of the path in the text
    std::uint32_t length;       // of the path
    std::uint32_t name_length;  // the base name ends the path
  };
  struct Names {
    // Every path with a NUL after it, one after another: a few bytes more than the paths, where
    // strings of their own would cost each item two more allocations and 64 bytes.
    std::string text;
    std::vector<Entry> entries;
    // Equal names have equal ranks; a smaller rank comes first by code points.
    std::vector<std::uint32_t> rank;

    void add(std::string_view path);
    std::string_view path(std::size_t index) const;
    std::string_view name(std::size_t index) const;
    void rank_names();
  };
  GalleryItemList(std::shared_ptr<const Names> names, std::shared_ptr<const std::vector<GalleryFileStatus>> status);

  std::shared_ptr<const Names> names_;
  std::shared_ptr<const std::vector<GalleryFileStatus>> status_;  // null until read
};

// Sorts a vector of items as GalleryItemList::sort sorts an order over them.
void sort_gallery_items(std::vector<GalleryItem>& items, GallerySortKey key, bool descending);

// The items in tile order: what a window shows at tile i, made on demand.
class GalleryItemsView final {
 public:
  GalleryItemsView(const GalleryItemList& list, const GalleryOrder& order) : list_(&list), order_(&order) {}

  std::size_t size() const { return order_->size(); }
  bool empty() const { return order_->empty(); }
  GalleryItem operator[](std::size_t tile) const { return (*list_)[(*order_)[tile]]; }
  GalleryItem front() const { return (*this)[0]; }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = GalleryItem;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = GalleryItem;
    iterator() = default;
    iterator(const GalleryItemsView* view, std::size_t tile) : view_(view), tile_(tile) {}
    GalleryItem operator*() const { return (*view_)[tile_]; }
    iterator& operator++() {
      ++tile_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++tile_;
      return before;
    }
    bool operator==(const iterator& other) const { return tile_ == other.tile_; }

   private:
    const GalleryItemsView* view_ = nullptr;
    std::size_t tile_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  const GalleryItemList* list_;
  const GalleryOrder* order_;
};

}  // namespace tandrel
