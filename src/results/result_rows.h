#pragma once
// A result window's tree_data: its result rows in display order, with the hit list their paths
// live in. The rows stay where they were made and sorting rewrites only the display order, so a
// million-row sort moves 4-byte indices instead of rows. Widget-free; main thread only once
// handed to a window.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "results/result_columns.h"
#include "results/result_row.h"

namespace tandrel {

class ResultRows {
 public:
  ResultRows() = default;
  // `rows` refer to strings of `files`, which this object keeps alive. Display order starts as
  // the given order.
  ResultRows(std::shared_ptr<const std::vector<std::string>> files, std::vector<ResultRow> rows);

  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  // The row shown at `display_index`.
  const ResultRow& operator[](std::size_t display_index) const {
    return store_[order_[display_index]];
  }
  ResultRow& operator[](std::size_t display_index) { return store_[order_[display_index]]; }

  // Stable: rows with equal keys keep their relative display order. Text keys compare by code
  // point (unsigned byte order of UTF-8, case-sensitive), the size by value; the check column
  // has no key and changes nothing.
  void sort(ResultColumn column, bool descending);

  // Paths in display order.
  std::vector<std::string> paths() const;

  // Gives the row at `display_index` a new path; every other field, its type included, stays.
  void set_path(std::size_t display_index, std::string path);
  // Shows the row at `display_index` last until restore_order() or a sort puts it back in its
  // place, which it keeps meanwhile.
  void move_to_end(std::size_t display_index);
  void restore_order();
  // The row at `index` of the order that restore_order() would give (the display order while no
  // row is shown last).
  const ResultRow& row_in_home_order(std::size_t index) const {
    return store_[(home_order_.empty() ? order_ : home_order_)[index]];
  }
  // Removes the rows at the given display indices (any order); the others keep their order.
  void remove(const std::vector<std::size_t>& display_indices);

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ResultRow;
    using difference_type = std::ptrdiff_t;
    using pointer = const ResultRow*;
    using reference = const ResultRow&;
    const_iterator() = default;
    const_iterator(const ResultRows* rows, std::size_t index) : rows_(rows), index_(index) {}
    reference operator*() const { return (*rows_)[index_]; }
    pointer operator->() const { return &(*rows_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const ResultRows* rows_ = nullptr;
    std::size_t index_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  std::shared_ptr<const std::vector<std::string>> files_;
  std::vector<ResultRow> store_;
  std::vector<std::uint32_t> order_;  // display index -> index in store_
  // The display order with every moved row in its place; empty while no row is moved.
  std::vector<std::uint32_t> home_order_;
  // The paths of renamed rows by index in store_; shared so that copies of the rows stay valid.
  std::unordered_map<std::uint32_t, std::shared_ptr<const RenamedPath>> renamed_;
};

}  // namespace tandrel
