#pragma once
// The result window's preview area: a label that shows its pixmap scaled down to fit the area,
// keeping its proportions, and redrawn at the new size whenever the sash or the window moves.
// The pixmap itself (the cached preview) stays as it was made; texts show as in any label.
// Main thread.

#include <QLabel>
#include <QPixmap>

namespace tandrel {

class FittedPreviewLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit FittedPreviewLabel(const QString& text, QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(FittedPreviewLabel)

  // A preview never asks for its own size: the pane decides, the picture follows.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The last scaled picture, kept while neither the pixmap nor the area changes.
  QPixmap scaled_;
  qint64 scaled_from_ = 0;
};

}  // namespace tandrel
