#pragma once
// The line under a preview that shows what the picture says about itself: the first words of the
// prompt or description a generator, camera or editor wrote into it. Grey, wrapped by the
// Japanese line rules, never wider than its pane; selectable with the mouse and the keyboard, and
// Ctrl+C copies the selection, or the whole text when nothing is selected. Hidden, taking no
// room, while the shown picture has no such words. The preview pane fills it (preview_pane.h).
// Main thread.

#include <optional>

#include <QString>
#include <QTextEdit>

namespace tandrel {

inline const QString PREVIEW_DESCRIPTION_NAME = QStringLiteral("画像の説明（プロンプト）");

class PreviewDescriptionView final : public QTextEdit {
  Q_OBJECT

 public:
  // `background`: the pane's colour, so that the line reads as part of the pane.
  explicit PreviewDescriptionView(const QString& background, QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(PreviewDescriptionView)

  // Shows `text`, or hides the line when there is none.
  void show_description(const std::optional<QString>& text);
  // The text as the picture carries it; empty while hidden.
  const QString& description() const { return description_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void fit_height();

  QString description_;
  // The shown text carries joiners for the line rules, which a copy takes out again.
  bool shown_with_line_rules_ = false;
};

}  // namespace tandrel
