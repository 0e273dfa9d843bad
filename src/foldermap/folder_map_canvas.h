#pragma once
// The canvas of a map window: a graphics view over one item that draws the folder map of a layout.
// The view's transform is the zoom, so only positions scale: boxes and lines move and stretch,
// pens stay one pixel wide (cosmetic) and labels keep their size (drawn untransformed at their
// box's scaled middle). Only the rows in view are painted, so a map of any size opens and zooms
// at the cost of one screenful. Main thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QRectF>

#include "foldermap/folder_map_layout.h"

class QGraphicsScene;
class QPainter;

namespace tandrel {

class FolderMapItem;

class FolderMapCanvas final : public QGraphicsView {
  Q_OBJECT

 public:
  FolderMapCanvas(std::shared_ptr<const FolderMapLayout> layout, QWidget* parent);
  ~FolderMapCanvas() override;
  Q_DISABLE_COPY_MOVE(FolderMapCanvas)

  const FolderMapLayout& layout() const { return *layout_; }

  // Multiplies every position by `factor` about the origin (0, 0) and sets the scroll region to
  // the new bounding box of everything drawn.
  void scale_positions(double factor);
  // The product of the factors applied so far (1 at the start).
  double position_scale() const { return position_scale_; }
  // The bounding box of everything drawn, in unscaled (scene) coordinates.
  QRectF scroll_region() const { return scroll_region_; }

  // The font of the labels and the size of a row's label block in screen pixels.
  const QFont& label_font() const { return label_font_; }
  QSizeF label_size(std::size_t row) const;
  // A row's box and label in viewport coordinates, as drawn now.
  QRectF box_on_screen(std::size_t row) const;
  QRectF label_on_screen(std::size_t row) const;
  // The row whose box or label lies under a viewport point (the one drawn last), if any.
  std::optional<std::size_t> row_at(const QPoint& viewport_point) const;

  // Called with the layout row of a left-clicked box or label.
  std::function<void(std::size_t row)> on_row_clicked;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend class FolderMapItem;
  void paint_region(QPainter& painter, const QRectF& exposed) const;
  void update_scroll_region();
  double label_width(std::size_t row) const;

  std::shared_ptr<const FolderMapLayout> layout_;
  QGraphicsScene* scene_ = nullptr;
  FolderMapItem* item_ = nullptr;
  QFont label_font_;
  QFontMetricsF label_metrics_;
  double position_scale_ = 1.0;
  QRectF scroll_region_;
  // For the scroll region: per level the widest label (screen pixels, by character advances),
  // and per number of label lines the first and the last row with that many.
  std::vector<double> widest_label_;
  std::map<int, std::pair<std::size_t, std::size_t>> rows_by_lines_;
  double tallest_label_ = 0;
  bool pointing_ = false;
};

}  // namespace tandrel
