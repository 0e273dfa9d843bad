#pragma once
// The preview area of the result window and the gallery: a label that shows its pixmap scaled
// down to fit the area, keeping its proportions, centred, and redrawn at the new size whenever the
// sash or the window moves. The pixmap itself (the cached preview) stays as it was made; texts
// show as in any label. Screen readers get the picture's place and size as drawn, not the size of
// the pixmap behind it. Main thread.

#include <QLabel>
#include <QPixmap>
#include <QRect>

namespace tandrel {

class FittedPreviewLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit FittedPreviewLabel(const QString& text, QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(FittedPreviewLabel)

  // A preview never asks for its own size: the pane decides, the picture follows.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Where the picture is drawn, in the label's coordinates: inside the contents rectangle, at
  // most the pixmap's own size, centred. Empty while the label shows text.
  QRect picture_rect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The last scaled picture, kept while neither the pixmap nor the area changes.
  QPixmap scaled_;
  qint64 scaled_from_ = 0;
};

}  // namespace tandrel
