/*
 * Draws the folder map into a PNG one band of rows at a time. generate_and_save checks the scale
 * and derives the pixel size and a band height from the byte limits. For each band it asks
 * BandPainter which layout elements can reach that band, paints them tile by tile into one shared
 * RGB32 band image, and packs each row to RGB for PngStreamWriter. BandPainter works out the font,
 * metrics, line width and a vertical margin once, from the tallest label, so that picking elements
 * for a band never misses a label or connector that crosses the band's edge. Every failure,
 * including std::bad_alloc, becomes a MapImageResult.
 */
#include "foldermap/map_image_renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "foldermap/map_colours.h"
#include "foldermap/map_export_plan.h"
#include "foldermap/png_stream_writer.h"

namespace tandrel {
namespace {

// Pixel coordinates are the whole parts of the scaled ones.
std::int64_t px(double unscaled, double scale) {
  // Flooring rounds negative products down as well; for example, 12.7 at scale 2 gives floor(25.4)
  // = 25.
  return static_cast<std::int64_t>(std::floor(unscaled * scale));
}

// One measured label line in image pixels; top is the line's top edge, and paint adds the ascent
// to get the baseline.
struct LabelLine {
  QString text;
  double left = 0;  // image pixels
  double top = 0;
};

// What one band draws, in drawing order, with its label lines already measured.
struct BandElement {
  MapElement element;
  std::vector<LabelLine> lines;
};

// Built once per export and only read for every band; it holds a reference to the layout, so the
// layout must outlive it.
class BandPainter final {
 public:
  BandPainter(const FolderMapLayout& layout, double scale)
      : layout_(layout), scale_(scale), metrics_(make_font(scale)) {
    font_ = make_font(scale);
    line_colour_ = QColor(MAP_LINE_COLOUR);
    line_width_ = map_line_width(scale);
    // Rows above and below whose labels can still reach into a band: a label block is centred
    // on its box and may be taller than it (names may hold line breaks).
    const double lines = static_cast<double>(most_label_lines());
    // The margin is in image pixels: the label lines times the larger of the line pitch and the
    // font height, plus two font heights and two pixels of slack. For example, at scale 1 with at
    // most 2 lines and a font height of 15: 2 x 16 + 30 + 2 = 64.
    margin_ = lines * std::max(16 * scale, metrics_.height()) + 2 * metrics_.height() + 2;
  }

  // Widens the band by margin_ on both sides and converts it back to unscaled layout units. For
  // example, band_top 1000, 500 rows, margin 64 and scale 2 give rows from 468 to 782. Labels are
  // measured here, once per band, so every tile of the band reuses the same lines.
  std::vector<BandElement> elements_for(std::int64_t band_top, std::int64_t band_rows) const {
    std::vector<BandElement> elements;
    const double top = (static_cast<double>(band_top) - margin_) / scale_;
    const double bottom = (static_cast<double>(band_top + band_rows) + margin_) / scale_;
    const auto [first, last] = layout_.rows_between(top, bottom);
    layout_.for_each_element(first, last, [&](const MapElement& element) {
      BandElement item{element, {}};
      if (element.kind == MapElement::Kind::Label) item.lines = label_lines(element.row);
      elements.push_back(std::move(item));
    });
    return elements;
  }

  // Draws in the order the elements were collected, so later elements cover earlier ones. The clip
  // rows only limit connectors.
  void paint(QPainter& painter, const std::vector<BandElement>& elements, std::int64_t clip_top,
             std::int64_t clip_bottom) const {
    painter.setFont(font_);
    for (const BandElement& item : elements) {
      switch (item.element.kind) {
        case MapElement::Kind::Connector:
          paint_connector(painter, item.element, clip_top, clip_bottom);
          break;
        case MapElement::Kind::Box:
          paint_box(painter, item.element.row);
          break;
        case MapElement::Kind::Label:
          painter.setPen(QColor(MAP_LABEL_COLOUR));
          for (const LabelLine& line : item.lines) {
            // drawText places text on its baseline, so the ascent turns the stored line top into a
            // baseline.
            painter.drawText(QPointF(line.left, line.top + metrics_.ascent()), line.text);
          }
          break;
      }
    }
  }

 private:
  // setFamilies tries the families in their listed order; the pixel size is never below 8, as
  // map_label_pixels ensures.
  static QFont make_font(double scale) {
    QFont font;
    QStringList families;
    for (const char* family : MAP_IMAGE_FONT_FAMILIES) families << QString::fromLatin1(family);
    font.setFamilies(families);
    font.setPixelSize(map_label_pixels(scale));
    return font;
  }

  // Counts line breaks only in the last path component, the part a label shows, and adds one line
  // for a folder with direct hits. For example, "a/b\nc" with hits gives 1 + 1 + 1 = 3. Starting
  // at 1 keeps a margin even for an empty model.
  std::size_t most_label_lines() const {
    const FolderMapModel& model = layout_.model();
    std::size_t most = 1;
    for (std::size_t i = 0; i < model.size(); ++i) {
      const std::string& path = model.sorted_flds()[i];
      const std::size_t slash = path.rfind('/');
      const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
      const std::size_t breaks =
          static_cast<std::size_t>(std::count(path.begin() + std::ptrdiff_t(name_start), path.end(), '\n'));
      most = std::max(most, 1 + breaks + (model.direct_hits(i) > 0 ? 1 : 0));
    }
    return most;
  }

  // A non-finite width, or zero for a non-empty line, falls back to the estimate. Characters are
  // counted as UCS-4 code points, so a surrogate pair counts once. For example, at scale 2 five
  // characters give map_font_size(2) x 5 = 24 x 5 = 120.
  double line_width(const QString& line) const {
    const double measured = metrics_.horizontalAdvance(line);
    if (std::isfinite(measured) && (measured > 0 || line.isEmpty())) return measured;
    return map_fallback_line_width(scale_, static_cast<int>(line.toUcs4().size()));
  }

  // Lines are 16 scaled pixels apart, each centred on x + 100, and the block is centred on the
  // 50-unit box height. At scale 1 with the box at y = 100, two lines start at 100 + (50 - 32) / 2
  // = 109 and 125. With four lines the block starts 7 above the box.
  std::vector<LabelLine> label_lines(std::size_t row) const {
    const QStringList texts = layout_.model().label(layout_.folder(row)).split(QLatin1Char('\n'));
    const double s = scale_;
    const double x = FolderMapLayout::box_x(layout_.level(row));
    const double y = FolderMapLayout::box_y(row);
    const double pitch = 16 * s;
    const double first_top = y * s + (50 * s - static_cast<double>(texts.size()) * pitch) / 2;
    std::vector<LabelLine> lines;
    for (qsizetype i = 0; i < texts.size(); ++i) {
      lines.push_back({texts[i], x * s + 100 * s - line_width(texts[i]) / 2,
                       first_top + pitch * static_cast<double>(i)});
    }
    return lines;
  }

  // Outlines and lines are filled pixel rectangles rather than stroked: their pixels then do not
  // depend on where a band or tile cuts them.
  void paint_box(QPainter& painter, std::size_t row) const {
    const double x = FolderMapLayout::box_x(layout_.level(row));
    const double y = FolderMapLayout::box_y(row);
    // These int casts fit because generate_and_save refuses images taller than INT_MAX or wider
    // than INT_MAX / 4.
    const int x0 = int(px(x, scale_)), y0 = int(px(y, scale_));
    const int x1 = int(px(x + 200, scale_)), y1 = int(px(y + 50, scale_));
    const bool hit = layout_.model().direct_hits(layout_.folder(row)) > 0;
    painter.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), QColor(hit ? MAP_HIT_FILL : MAP_FILL));
    // One pixel at every scale, on the box's outermost pixels.
    const QColor outline(hit ? MAP_HIT_OUTLINE : MAP_OUTLINE);
    painter.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y0)), outline);
    painter.fillRect(QRect(QPoint(x0, y1), QPoint(x1, y1)), outline);
    painter.fillRect(QRect(QPoint(x0, y0), QPoint(x0, y1)), outline);
    painter.fillRect(QRect(QPoint(x1, y0), QPoint(x1, y1)), outline);
  }

  // The down line runs at the parent box's centre x, from the parent's bottom edge to the child's
  // middle row. The across line runs from that x to unscaled x + 240.
  void paint_connector(QPainter& painter, const MapElement& element, std::int64_t clip_top,
                       std::int64_t clip_bottom) const {
    const std::size_t parent = layout_.parent_row(element.row);
    const double x = FolderMapLayout::box_x(layout_.level(parent));
    const double middle = FolderMapLayout::box_y(element.row) + 25;
    const std::int64_t line_x = px(x + 100, scale_);
    const std::int64_t line_y = px(middle, scale_);
    // A line `width` pixels thick is centred on its pixel coordinate.
    const int before = (line_width_ - 1) / 2;
    if (element.down) {
      // Cut to the band: a line down may run through millions of rows.
      const std::int64_t from = std::max(px(FolderMapLayout::box_y(parent) + 50, scale_), clip_top);
      const std::int64_t to = std::min(line_y, clip_bottom);
      if (from <= to) {
        painter.fillRect(QRect(int(line_x) - before, int(from), line_width_, int(to - from + 1)),
                         line_colour_);
      }
    }
    // The test is widened by the line width, so a thick line whose centre lies just outside the
    // band still paints the rows it covers.
    if (element.across && line_y + line_width_ >= clip_top && line_y - line_width_ <= clip_bottom) {
      const std::int64_t end = px(x + 240, scale_);
      painter.fillRect(QRect(int(line_x), int(line_y) - before, int(end - line_x + 1), line_width_),
                       line_colour_);
    }
  }

  const FolderMapLayout& layout_;
  double scale_;
  QFontMetricsF metrics_;
  QFont font_;
  QColor line_colour_;
  int line_width_ = 1;
  double margin_ = 0;
};

MapImageResult out_of_memory() { return {MapImageResult::Status::OutOfMemory, {}}; }

MapImageResult failed(const QString& reason) { return {MapImageResult::Status::Failed, reason}; }

}  // namespace

MapImageResult generate_and_save(const FolderMapLayout& layout, double scale,
                                 const std::string& path, const MapImageLimits& limits) {
  try {
    // The negated comparison also rejects NaN, and isfinite rejects infinity.
    if (!(scale > 0) || !std::isfinite(scale)) {
      return failed(QStringLiteral("倍率が不正です: %1").arg(scale));
    }
    const MapPixelSize size = map_pixel_size(layout.calc_size(), scale);
    // QImage heights and painter coordinates are ints, and the band loop counts rows in int.
    if (size.height > INT_MAX) {
      return failed(QStringLiteral("画像が高すぎます (%1 ピクセル)").arg(size.height));
    }
    // Testing against INT_MAX / 4 first keeps the 4-byte-per-pixel row size within int for
    // QImage's bytesPerLine.
    if (size.width > INT_MAX / 4 ||
        static_cast<std::size_t>(size.width) * 4 > limits.max_row_bytes) {
      return out_of_memory();
    }
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    // For example, 32 MiB with width 8000 (32000 bytes per row) gives 1048 rows. The clamp keeps
    // at least one row even when a single row is larger than band_bytes, and never more rows than
    // the image has.
    const int band_rows = static_cast<int>(
        std::clamp<std::size_t>(limits.band_bytes / row_bytes, 1, static_cast<std::size_t>(height)));
    QImage band(width, band_rows, QImage::Format_RGB32);
    if (band.isNull()) return out_of_memory();
    // One packed RGB row buffer, reused for every row written.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);

    PngStreamWriter png;
    if (!png.begin(path, std::uint32_t(width), std::uint32_t(height))) return failed(png.error());

    const BandPainter band_painter(layout, scale);
    // At least 1, so the tile loop always advances.
    const int tile_width = std::max(1, limits.tile_width);
    const QRgb background = QColor(MAP_BACKGROUND).rgb();
    for (int band_top = 0; band_top < height; band_top += band_rows) {
      const int rows = std::min(band_rows, height - band_top);
      // Painting only adds pixels, so each band starts again from the background.
      band.fill(background);
      const auto elements = band_painter.elements_for(band_top, rows);
      for (int tile_x = 0; tile_x < width; tile_x += tile_width) {
        const int columns = std::min(tile_width, width - tile_x);
        // This QImage wraps the band's own memory, starting tile_x pixels in and keeping the
        // band's stride, so painting the tile writes into the band. The translation maps image
        // coordinates onto the tile. The painter ends at the end of each loop pass, before the
        // next tile.
        QImage tile(band.bits() + std::size_t(tile_x) * 4, columns, rows, band.bytesPerLine(),
                    QImage::Format_RGB32);
        QPainter painter(&tile);
        painter.translate(-tile_x, -band_top);
        band_painter.paint(painter, elements, band_top - 1, band_top + rows);
      }
      for (int r = 0; r < rows; ++r) {
        // RGB32 pixels are 0xffRRGGBB words; qRed, qGreen and qBlue take out the channels and drop
        // the unused byte.
        const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(r));
        std::uint8_t* out = rgb.data();
        for (int c = 0; c < width; ++c) {
          *out++ = std::uint8_t(qRed(line[c]));
          *out++ = std::uint8_t(qGreen(line[c]));
          *out++ = std::uint8_t(qBlue(line[c]));
        }
        // Returning here destroys png, which discards the unfinished file.
        if (!png.write_row(rgb.data())) return failed(png.error());
      }
    }
    if (!png.finish()) return failed(png.error());
    return {MapImageResult::Status::Saved, {}};
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  } catch (const std::exception& e) {
    return failed(QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace tandrel
