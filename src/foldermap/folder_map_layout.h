#pragma once
// Where the map draws each folder. The tree is laid out depth first, from each root in folder
// order at level 0: the n-th folder drawn (row n - 1) has its 200 x 50 box at
// x = 50 + 240 x level, y = 30 + 80 x (n - 1). Before a child's subtree come its two connector
// lines: down from the middle of the parent's lower edge to the middle of the child's row, then
// across to the child's box. Read-only after construction; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foldermap/folder_map_model.h"

namespace tandrel {

// The size of the whole image at scale 1 (`calc_size`).
struct MapSize {
  std::int64_t width = 0;   // largest box x + 600
  std::int64_t height = 0;  // 30 + 80 x folders + 100
  std::size_t folders = 0;
};

// What is drawn, in drawing order: before a row's box, the connector lines that lead to it; then
// its box; then its label.
struct MapElement {
  enum class Kind { Connector, Box, Label };
  Kind kind;
  std::size_t row;
  // For a connector: the line across to the row, and the line down from the parent. The lines
  // down of all children of one parent start at the same point and later ones cover earlier ones,
  // so only the last child's is drawn, which looks the same.
  bool across = false;
  bool down = false;
};

class FolderMapLayout final {
 public:
  static constexpr std::size_t NO_ROW = FolderMapModel::NO_FOLDER;
  static constexpr double BOX_WIDTH = 200;
  static constexpr double BOX_HEIGHT = 50;
  static constexpr double LEVEL_STEP = 240;
  static constexpr double ROW_STEP = 80;
  static constexpr double LEFT = 50;
  static constexpr double TOP = 30;

  explicit FolderMapLayout(std::shared_ptr<const FolderMapModel> model);
  FolderMapLayout(const FolderMapLayout&) = delete;
  FolderMapLayout& operator=(const FolderMapLayout&) = delete;

  const FolderMapModel& model() const { return *model_; }
  std::size_t rows() const { return folder_.size(); }
  std::size_t folder(std::size_t row) const { return folder_[row]; }
  int level(std::size_t row) const { return level_[row]; }
  std::size_t parent_row(std::size_t row) const { return parent_row_[row]; }
  int deepest_level() const { return deepest_level_; }

  static double box_x(int level) { return LEFT + LEVEL_STEP * level; }
  static double box_y(std::size_t row) { return TOP + ROW_STEP * static_cast<double>(row); }

  MapSize calc_size() const;

  // The elements that can touch the unscaled band top..bottom (both inclusive), in drawing order:
  // every element of the rows first..last, and the lines down that run on below them.
  // The caller widens first..last by whatever its labels overflow.
  void for_each_element(std::size_t first, std::size_t last,
                        const std::function<void(const MapElement&)>& visit) const;

  // The rows whose box lies within the unscaled y range (clamped to the map), as first..last;
  // empty when first > last.
  std::pair<std::size_t, std::size_t> rows_between(double top, double bottom) const;

 private:
  std::shared_ptr<const FolderMapModel> model_;
  std::vector<std::size_t> folder_;      // model folder of each row
  std::vector<int> level_;
  std::vector<std::size_t> parent_row_;  // NO_ROW for a root
  std::vector<std::size_t> last_child_row_;  // NO_ROW for a folder without children
  int deepest_level_ = 0;
};

}  // namespace tandrel
