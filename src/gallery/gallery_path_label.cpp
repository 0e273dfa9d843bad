#include "gallery/gallery_path_label.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

namespace tandrel {
namespace {

constexpr int TEXT_FLAGS = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

}  // namespace

GalleryPathLabel::GalleryPathLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void GalleryPathLabel::set_colours(const QColor& background, const QColor& text) {
  background_ = background;
  text_colour_ = text;
  update();
}

int GalleryPathLabel::wrap_width(int width) const {
  return std::max(1, std::min(WRAP_WIDTH, width - 2 * PADDING));
}

QRect GalleryPathLabel::text_block(int width) const {
  if (text().isEmpty()) return QRect(0, 0, 0, fontMetrics().height());
  return fontMetrics().boundingRect(QRect(0, 0, wrap_width(width), 1 << 20), TEXT_FLAGS, text());
}

QSize GalleryPathLabel::sizeHint() const {
  const QRect block = text_block(WRAP_WIDTH + 2 * PADDING);
  return {block.width() + 2 * PADDING, block.height() + 2 * PADDING};
}

QSize GalleryPathLabel::minimumSizeHint() const { return {1, fontMetrics().height() + 2 * PADDING}; }

int GalleryPathLabel::heightForWidth(int width) const {
  return text_block(width).height() + 2 * PADDING;
}

void GalleryPathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  const QRect block = text_block(width());
  // The block of lines sits in the middle; its lines start at its left edge. The lines are
  // broken at the same width as they were measured, so they come out as measured.
  const int x = std::max(PADDING, (width() - block.width()) / 2);
  painter.setPen(text_colour_);
  painter.drawText(QRect(x, PADDING, wrap_width(width()), block.height()), TEXT_FLAGS, text());
}

}  // namespace tandrel
