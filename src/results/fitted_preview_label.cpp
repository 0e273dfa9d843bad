#include "results/fitted_preview_label.h"

#include <QPainter>
#include <QPaintEvent>

namespace tandrel {

FittedPreviewLabel::FittedPreviewLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QSize FittedPreviewLabel::sizeHint() const { return QSize(1, 1); }

QSize FittedPreviewLabel::minimumSizeHint() const { return QSize(1, 1); }

void FittedPreviewLabel::paintEvent(QPaintEvent* event) {
  const QPixmap picture = pixmap();
  if (picture.isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);  // as QLabel does before its contents

  const QRect area = contentsRect();
  if (area.isEmpty()) return;
  const qreal ratio = picture.devicePixelRatio();
  const QSize natural = (QSizeF(picture.size()) / ratio).toSize();
  // Only ever smaller: a small preview keeps its pixels as they are.
  const QSize fitted = natural.width() <= area.width() && natural.height() <= area.height()
                           ? natural
                           : natural.scaled(area.size(), Qt::KeepAspectRatio);
  if (fitted == natural) {
    scaled_ = QPixmap();
    painter.drawPixmap(QRect(QPoint(), fitted).translated(
                           area.center() - QRect(QPoint(), fitted).center()),
                       picture);
    return;
  }
  if (scaled_from_ != picture.cacheKey() || (QSizeF(scaled_.size()) / ratio).toSize() != fitted) {
    scaled_ = picture.scaled(fitted * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(ratio);
    scaled_from_ = picture.cacheKey();
  }
  const QRect target(QPoint(), fitted);
  painter.drawPixmap(target.translated(area.center() - target.center()), scaled_);
}

}  // namespace tandrel
