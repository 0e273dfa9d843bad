/*
 * Draws a folder map layout in a QGraphicsView through one scene item, whose paint hands the
 * exposed rectangle back to the canvas. The constructor measures every label once: the widest per
 * level, the first and last row per line count, and the tallest. From these, update_scroll_region
 * can bound the scene at any zoom without measuring again. scale_positions changes the view
 * transform and recomputes that region. paint_region draws only the rows near the exposed area and
 * thins out elements that would share a pixel row. row_at hit-tests boxes and labels, both for the
 * hover cursor and for clicks reported through on_row_clicked.
 */
#include "foldermap/folder_map_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <QStyleOptionGraphicsItem>

#include "core/constants.h"
#include "foldermap/map_colours.h"

namespace tandrel {

// The one item of the scene: everything the map draws, painted row by row for the exposed part.
class FolderMapItem final : public QGraphicsItem {
 public:
  explicit FolderMapItem(const FolderMapCanvas& canvas) : canvas_(canvas) {
    // This flag makes option->exposedRect hold the exposed part, which paint passes on so that
    // only the rows in view are drawn.
    setFlag(ItemUsesExtendedStyleOption);
  }
  Q_DISABLE_COPY_MOVE(FolderMapItem)

  void set_bounds(const QRectF& bounds) {
    // prepareGeometryChange must come before the bounds change, so the scene can drop the old
    // rectangle.
    prepareGeometryChange();
    bounds_ = bounds;
  }
  QRectF boundingRect() const override { return bounds_; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
    canvas_.paint_region(*painter, option->exposedRect);
  }

 private:
  // A reference back to the canvas; the canvas's destructor deletes the scene, and with it this
  // item, before the canvas's members go.
  const FolderMapCanvas& canvas_;
  QRectF bounds_;
};

namespace {

QPen cosmetic_pen(const char* colour) {
  // Cosmetic pens stay one pixel wide whatever the view transform.
  QPen pen{QColor(colour), 1};
  pen.setCosmetic(true);
  return pen;
}

}  // namespace

FolderMapCanvas::FolderMapCanvas(std::shared_ptr<const FolderMapLayout> layout, QWidget* parent)
    : QGraphicsView(parent),
      layout_(std::move(layout)),
      label_font_(make_font(QStringLiteral("Hiragino Sans"), 9)),
      label_metrics_(label_font_) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // With no anchor, a transform or resize does not recentre the view, so positions scale about the
  // origin as scale_positions promises.
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);
  setBackgroundBrush(QColor(MAP_BACKGROUND));
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  // Tracking delivers moves with no button held, so mouseMoveEvent can change the cursor on hover.
  viewport()->setMouseTracking(true);

  // Label extents for the scroll region, by summed character advances (shaping a hundred
  // thousand labels would cost seconds; the sum is within kerning of the shaped width).
  const FolderMapLayout& map = *layout_;
  // One slot per level, from 0 to deepest_level.
  widest_label_.assign(static_cast<std::size_t>(map.deepest_level()) + 1, 0.0);
  // Advance per code point, measured once and reused across all labels.
  QHash<char32_t, double> advances;
  for (std::size_t row = 0; row < map.rows(); ++row) {
    const QString label = map.model().label(map.folder(row));
    double widest = 0;
    double line = 0;
    int lines = 1;
    for (const char32_t c : label.toUcs4()) {
      // A newline closes a line: "ab\ncde" ends with widest as the advance of "cde" and lines = 2.
      if (c == U'\n') {
        widest = std::max(widest, line);
        line = 0;
        ++lines;
        continue;
      }
      auto it = advances.constFind(c);
      if (it == advances.constEnd()) {
        it = advances.insert(c, label_metrics_.horizontalAdvance(
                                    QString::fromUcs4(&c, 1)));
      }
      line += *it;
    }
    widest = std::max(widest, line);
    double& level_widest = widest_label_[static_cast<std::size_t>(map.level(row))];
    level_widest = std::max(level_widest, widest);
    // A new line count records this row as both its first and last; a later row with the same
    // count moves only the last, since rows come in ascending order.
    auto [entry, inserted] = rows_by_lines_.try_emplace(lines, row, row);
    if (!inserted) entry->second.second = row;
    // Height in screen pixels of the tallest label block; it sets the paint and hit-test margins.
    tallest_label_ = std::max(tallest_label_, lines * label_metrics_.lineSpacing());
  }

  scene_ = new QGraphicsScene(this);
  // One item that finds its rows itself; an index would only slow the scene down.
  scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
  item_ = new FolderMapItem(*this);
  scene_->addItem(item_);
  setScene(scene_);
  // Runs after item_ exists, because update_scroll_region sets the item's bounds.
  update_scroll_region();
}

FolderMapCanvas::~FolderMapCanvas() {
  // The item refers back to this canvas; let it go before the canvas's members.
  setScene(nullptr);
  delete scene_;
  scene_ = nullptr;
}

void FolderMapCanvas::scale_positions(double factor) {
  position_scale_ *= factor;
  setTransform(QTransform::fromScale(position_scale_, position_scale_));
  update_scroll_region();
  viewport()->update();
}

void FolderMapCanvas::update_scroll_region() {
  const FolderMapLayout& map = *layout_;
  if (map.rows() == 0) {
    scroll_region_ = QRectF();
  } else {
    const double z = position_scale_;
    double left = FolderMapLayout::LEFT;
    double top = FolderMapLayout::TOP;
    // The outline's pixel at the right and lower edges.
    double right = FolderMapLayout::box_x(map.deepest_level()) + FolderMapLayout::BOX_WIDTH + 1 / z;
    double bottom = FolderMapLayout::box_y(map.rows() - 1) + FolderMapLayout::BOX_HEIGHT + 1 / z;
    for (std::size_t level = 0; level < widest_label_.size(); ++level) {
      const double middle = FolderMapLayout::box_x(int(level)) + FolderMapLayout::BOX_WIDTH / 2;
      // Labels keep their pixel size, so their scene half width is pixels / (2z): a 120-pixel
      // label at z = 0.5 reaches 120 scene units each side of the box middle.
      const double half = widest_label_[level] / (2 * z);
      left = std::min(left, middle - half);
      right = std::max(right, middle + half);
    }
    // For each line count, its first row bounds the top and its last row the bottom, at half the
    // block's scene height from the box middle.
    for (const auto& [lines, rows] : rows_by_lines_) {
      const double half = lines * label_metrics_.lineSpacing() / (2 * z);
      top = std::min(top, FolderMapLayout::box_y(rows.first) + FolderMapLayout::BOX_HEIGHT / 2 - half);
      bottom = std::max(bottom,
                        FolderMapLayout::box_y(rows.second) + FolderMapLayout::BOX_HEIGHT / 2 + half);
    }
    scroll_region_ = QRectF(QPointF(left, top), QPointF(right, bottom));
  }
  item_->set_bounds(scroll_region_);
  scene_->setSceneRect(scroll_region_);
}

void FolderMapCanvas::paint_region(QPainter& painter, const QRectF& exposed) const {
  const FolderMapLayout& map = *layout_;
  const FolderMapModel& model = map.model();
  const double z = position_scale_;
  // Boxes just outside the exposed rect can still have labels reaching into it; the margin of half
  // the tallest label plus 2 pixels is turned into scene units by dividing by z.
  const double margin = (tallest_label_ / 2 + 2) / z;
  const auto [first, last] = map.rows_between(exposed.top() - margin, exposed.bottom() + margin);
  const QTransform world = painter.worldTransform();
  const QPen line_pen = cosmetic_pen(MAP_LINE_COLOUR);
  const QPen hit_outline = cosmetic_pen(MAP_HIT_OUTLINE);
  const QPen outline = cosmetic_pen(MAP_OUTLINE);
  const QColor hit_fill(MAP_HIT_FILL), fill(MAP_FILL), label_colour(MAP_LABEL_COLOUR);
  painter.setFont(label_font_);
  // Zoomed far out, many rows fall on one pixel row of the screen. Of the elements of one kind in
  // one column that land on the same pixel row, only the first is drawn: the others would cover
  // the same pixels, and drawing (above all laying out) every label made a step take seconds.
  // Boxes with hits are a kind apart, so that their colour still shows.
  const bool thin_out = FolderMapLayout::ROW_STEP * std::abs(world.m22()) < 2.0;
  constexpr int KINDS = 6;  // three element kinds, boxes with hits apart
  // The pixel row each (column, kind) drew on last; one slot per pair, kept only when thinning.
  std::vector<long long> last_pixel_row;
  if (thin_out) {
    last_pixel_row.assign(std::size_t(map.deepest_level() + 1) * KINDS,
                          std::numeric_limits<long long>::min());
  }
  const auto already_covered = [&](const MapElement& element, double y) {
    if (!thin_out) return false;
    const bool hit_box = element.kind == MapElement::Kind::Box &&
                         model.direct_hits(map.folder(element.row)) > 0;
    // Slot is level * KINDS + kind * 2 + hit: a kind of value 1 at level 3 with hits takes 3 * 6 +
    // 2 + 1 = 21; only boxes can set the hit bit.
    const std::size_t slot = std::size_t(map.level(element.row)) * KINDS +
                             std::size_t(static_cast<int>(element.kind) * 2 + (hit_box ? 1 : 0));
    // The element's y in device pixels, floored so that all ys within one pixel row compare equal.
    const auto pixel_row = static_cast<long long>(std::floor(world.map(QPointF(0, y)).y()));
    if (last_pixel_row[slot] == pixel_row) return true;
    last_pixel_row[slot] = pixel_row;
    return false;
  };
  map.for_each_element(first, last, [&](const MapElement& element) {
    const double x = FolderMapLayout::box_x(map.level(element.row));
    const double y = FolderMapLayout::box_y(element.row);
    if (already_covered(element, y)) return;
    switch (element.kind) {
      case MapElement::Kind::Connector: {
        const std::size_t parent = map.parent_row(element.row);
        const double px = FolderMapLayout::box_x(map.level(parent));
        painter.setPen(line_pen);
        if (element.down) {
          painter.drawLine(QPointF(px + 100, FolderMapLayout::box_y(parent) + 50),
                           QPointF(px + 100, y + 25));
        }
        if (element.across) painter.drawLine(QPointF(px + 100, y + 25), QPointF(px + 240, y + 25));
        break;
      }
      case MapElement::Kind::Box: {
        const bool hit = model.direct_hits(map.folder(element.row)) > 0;
        painter.setPen(hit ? hit_outline : outline);
        painter.setBrush(hit ? hit_fill : fill);
        painter.drawRect(QRectF(x, y, FolderMapLayout::BOX_WIDTH, FolderMapLayout::BOX_HEIGHT));
        break;
      }
      case MapElement::Kind::Label: {
        // Labels ignore the zoom: drawn in screen pixels around the box's scaled middle.
        const QPointF middle = world.map(QPointF(x + 100, y + 25));
        const QSizeF size = label_size(element.row);
        // The transform is reset so the text renders at its font size, then restored because later
        // elements are drawn in scene coordinates.
        painter.setWorldTransform(QTransform());
        painter.setPen(label_colour);
        painter.drawText(QRectF(middle.x() - size.width() / 2 - 1, middle.y() - size.height() / 2,
                                size.width() + 2, size.height()),
                         Qt::AlignCenter, model.label(map.folder(element.row)));
        painter.setWorldTransform(world);
        break;
      }
    }
  });
}

QSizeF FolderMapCanvas::label_size(std::size_t row) const {
  // Measures each line's shaped width, unlike the constructor's sum of advances, so drawing and
  // hit-testing use the exact size.
  const QStringList lines = layout_->model().label(layout_->folder(row)).split(QLatin1Char('\n'));
  double width = 0;
  for (const QString& line : lines) width = std::max(width, label_metrics_.horizontalAdvance(line));
  return {width, static_cast<double>(lines.size()) * label_metrics_.lineSpacing()};
}

QRectF FolderMapCanvas::box_on_screen(std::size_t row) const {
  const QRectF box(FolderMapLayout::box_x(layout_->level(row)), FolderMapLayout::box_y(row),
                   FolderMapLayout::BOX_WIDTH, FolderMapLayout::BOX_HEIGHT);
  // viewportTransform includes both zoom and scroll, so the rectangle matches what is on screen
  // now.
  return viewportTransform().mapRect(box);
}

QRectF FolderMapCanvas::label_on_screen(std::size_t row) const {
  const QPointF middle = viewportTransform().map(
      QPointF(FolderMapLayout::box_x(layout_->level(row)) + FolderMapLayout::BOX_WIDTH / 2,
              FolderMapLayout::box_y(row) + FolderMapLayout::BOX_HEIGHT / 2));
  const QSizeF size = label_size(row);
  return {middle.x() - size.width() / 2, middle.y() - size.height() / 2, size.width(),
          size.height()};
}

std::optional<std::size_t> FolderMapCanvas::row_at(const QPoint& viewport_point) const {
  const QPointF scene_point = mapToScene(viewport_point);
  // Same margin as painting, so a tall label spilling over from a nearby row is still found.
  const double margin = (tallest_label_ / 2 + 2) / position_scale_;
  const auto [first, last] =
      layout_->rows_between(scene_point.y() - margin, scene_point.y() + margin);
  if (first > last) return std::nullopt;
  // At a far zoom-out thousands of rows overlap one point; the topmost few decide.
  constexpr std::size_t MOST = 4096;
  // Tries at most MOST rows ending at last: with first = 0 and last = 10000, stop is 5905 and 4096
  // rows are tried.
  const std::size_t stop = last - first >= MOST ? last - MOST + 1 : first;
  const QPointF point(viewport_point);
  // Walks down from last, so the row drawn last, on top, wins; the test row-- > stop cannot wrap
  // when stop is 0.
  for (std::size_t row = last + 1; row-- > stop;) {
    if (label_on_screen(row).contains(point) || box_on_screen(row).contains(point)) return row;
  }
  return std::nullopt;
}

void FolderMapCanvas::mouseMoveEvent(QMouseEvent* event) {
  QGraphicsView::mouseMoveEvent(event);
  const bool pointing = row_at(event->position().toPoint()).has_value();
  // The cursor is touched only when pointing changes, not on every move.
  if (pointing == pointing_) return;
  pointing_ = pointing;
  if (pointing) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->unsetCursor();
  }
}

void FolderMapCanvas::leaveEvent(QEvent* event) {
  QGraphicsView::leaveEvent(event);
  // Leaving the view resets the cursor, since no further move event would clear the hand.
  if (pointing_) {
    pointing_ = false;
    viewport()->unsetCursor();
  }
}

void FolderMapCanvas::mousePressEvent(QMouseEvent* event) {
  QGraphicsView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Reports a click only when a row lies under the point and a callback is set; the base handler
  // has already run.
  if (const auto row = row_at(event->position().toPoint()); row && on_row_clicked) {
    on_row_clicked(*row);
  }
}

}  // namespace tandrel
