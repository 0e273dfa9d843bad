#include "results/fitted_preview_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPaintEvent>

namespace tandrel {
namespace {

QSize natural_size(const QPixmap& picture) {
  return (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
}

// Qt's own label interface reports the pixmap's size at the label's corner; a fitted picture is
// smaller and centred. Owned by Qt's accessibility cache.
class FittedPreviewAccessible final : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit FittedPreviewAccessible(FittedPreviewLabel* label)
      : QAccessibleWidget(label, QAccessible::StaticText) {}

  QAccessible::Role role() const override {
    return label()->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
  }

  // A text (the prompt, "loading", why no preview could be made) is read as the name; a picture
  // by the label's accessible name.
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && label()->pixmap().isNull()) {
      const QString own = label()->accessibleName();
      return own.isEmpty() ? label()->text() : own + QStringLiteral(": ") + label()->text();
    }
    return QAccessibleWidget::text(kind);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ImageInterface && !label()->pixmap().isNull())
      return static_cast<QAccessibleImageInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString imageDescription() const override { return label()->accessibleName(); }
  QSize imageSize() const override { return label()->picture_rect().size(); }
  QPoint imagePosition() const override { return label()->mapToGlobal(label()->picture_rect().topLeft()); }

 private:
  FittedPreviewLabel* label() const { return static_cast<FittedPreviewLabel*>(widget()); }
};

QAccessibleInterface* preview_factory(const QString&, QObject* object) {
  if (auto* label = qobject_cast<FittedPreviewLabel*>(object)) return new FittedPreviewAccessible(label);
  return nullptr;
}

}  // namespace

FittedPreviewLabel::FittedPreviewLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  static const bool installed = [] {
    QAccessible::installFactory(preview_factory);
    return true;
  }();
  (void)installed;
}

QSize FittedPreviewLabel::sizeHint() const { return QSize(1, 1); }

QSize FittedPreviewLabel::minimumSizeHint() const { return QSize(1, 1); }

QRect FittedPreviewLabel::picture_rect() const {
  const QPixmap picture = pixmap();
  const QRect area = contentsRect();
  if (picture.isNull() || area.isEmpty()) return {};
  const QSize natural = natural_size(picture);
  // Only ever smaller: a small preview keeps its pixels as they are.
  const QSize fitted = natural.width() <= area.width() && natural.height() <= area.height()
                           ? natural
                           : natural.scaled(area.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  return QRect(QPoint(area.left() + (area.width() - fitted.width()) / 2,
                      area.top() + (area.height() - fitted.height()) / 2),
               fitted);
}

void FittedPreviewLabel::paintEvent(QPaintEvent* event) {
  const QPixmap picture = pixmap();
  if (picture.isNull()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);  // as QLabel does before its contents

  const QRect target = picture_rect();
  if (target.isEmpty()) return;
  const qreal ratio = picture.devicePixelRatio();
  if (target.size() == natural_size(picture)) {
    scaled_ = QPixmap();
    painter.drawPixmap(target, picture);
    return;
  }
  if (scaled_from_ != picture.cacheKey() || (QSizeF(scaled_.size()) / ratio).toSize() != target.size()) {
    // The target already has the picture's proportions; its exact size keeps the cache valid.
    scaled_ = picture.scaled(target.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(ratio);
    scaled_from_ = picture.cacheKey();
  }
  painter.drawPixmap(target.topLeft(), scaled_);
}

}  // namespace tandrel
