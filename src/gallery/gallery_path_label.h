#pragma once
// The gallery's path label: a path of any length broken into lines of at most WRAP_WIDTH
// pixels, anywhere when it has no blank to break at. Main thread only.

#include <QColor>
#include <QLabel>

namespace tandrel {

class GalleryPathLabel final : public QLabel {
  Q_OBJECT

 public:
  static constexpr int WRAP_WIDTH = 450;
  static constexpr int PADDING = 1;

  explicit GalleryPathLabel(QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(GalleryPathLabel)

  // Painted as given, whatever style sheet an owning window sets for its labels.
  void set_colours(const QColor& background, const QColor& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int wrap_width(int width) const;
  QColor background_{Qt::black};
  QColor text_colour_{Qt::white};
  QRect text_block(int width) const;
};

}  // namespace tandrel
