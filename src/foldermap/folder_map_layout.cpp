#include "foldermap/folder_map_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tandrel {

FolderMapLayout::FolderMapLayout(std::shared_ptr<const FolderMapModel> model)
    : model_(std::move(model)) {
  const FolderMapModel& m = *model_;
  folder_.reserve(m.size());
  level_.reserve(m.size());
  parent_row_.reserve(m.size());
  last_child_row_.reserve(m.size());
  // Depth first without recursion: trees may be thousands of levels deep.
  struct Pending {
    std::size_t folder;
    int level;
    std::size_t parent_row;
  };
  std::vector<Pending> stack;
  for (std::size_t root : m.roots()) {
    stack.push_back({root, 0, NO_ROW});
    while (!stack.empty()) {
      const Pending item = stack.back();
      stack.pop_back();
      const std::size_t row = folder_.size();
      folder_.push_back(item.folder);
      level_.push_back(item.level);
      parent_row_.push_back(item.parent_row);
      last_child_row_.push_back(NO_ROW);
      if (item.parent_row != NO_ROW) last_child_row_[item.parent_row] = row;
      deepest_level_ = std::max(deepest_level_, item.level);
      const auto children = m.children(item.folder);
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        stack.push_back({*it, item.level + 1, row});
      }
    }
  }
}

MapSize FolderMapLayout::calc_size() const {
  MapSize size;
  size.folders = rows();
  std::int64_t largest_x = 0;
  if (!folder_.empty()) largest_x = static_cast<std::int64_t>(box_x(deepest_level_));
  size.width = largest_x + 600;
  size.height = 30 + 80 * static_cast<std::int64_t>(size.folders) + 100;
  return size;
}

std::pair<std::size_t, std::size_t> FolderMapLayout::rows_between(double top,
                                                                  double bottom) const {
  if (folder_.empty() || bottom < top) return {1, 0};
  // Row r spans TOP + ROW_STEP r .. + BOX_HEIGHT.
  const double first = std::ceil((top - TOP - BOX_HEIGHT) / ROW_STEP);
  const double last = std::floor((bottom - TOP) / ROW_STEP);
  const double max_row = static_cast<double>(folder_.size() - 1);
  if (last < 0 || first > max_row) return {1, 0};
  return {static_cast<std::size_t>(std::max(0.0, first)),
          static_cast<std::size_t>(std::min(max_row, last))};
}

void FolderMapLayout::for_each_element(
    std::size_t first, std::size_t last,
    const std::function<void(const MapElement&)>& visit) const {
  if (folder_.empty() || first > last || first >= folder_.size()) return;
  last = std::min(last, folder_.size() - 1);
  // A line down that reaches below the band starts at a folder whose subtree holds the band's
  // last row: that row or one of its ancestors. It is drawn where its last child's connector
  // comes, after the band's rows.
  std::vector<std::size_t> through;  // last-child rows below the band
  for (std::size_t up = last; up != NO_ROW; up = parent_row_[up]) {
    const std::size_t last_child = last_child_row_[up];
    if (last_child != NO_ROW && last_child > last) through.push_back(last_child);
  }
  std::sort(through.begin(), through.end());
  for (std::size_t row = first; row <= last; ++row) {
    const std::size_t parent = parent_row_[row];
    if (parent != NO_ROW) {
      visit({MapElement::Kind::Connector, row, true, last_child_row_[parent] == row});
    }
    visit({MapElement::Kind::Box, row});
    visit({MapElement::Kind::Label, row});
  }
  for (std::size_t row : through) visit({MapElement::Kind::Connector, row, false, true});
}

}  // namespace tandrel
