#pragma once
// The main window's body: the scrolling search form above the terminal section. The form keeps
// its full height while the terminal can give way, down to its minimum; only below that does
// the form scroll. Every extra pixel goes to the terminal. Main thread.

#include <QWidget>

class QScrollArea;

namespace tandrel {

class FormOverTerminal final : public QWidget {
  Q_OBJECT

 public:
  // Takes both widgets as children; `form` holds the form page as its resizable widget.
  FormOverTerminal(QScrollArea* form, QWidget* terminal, QWidget* parent);
  Q_DISABLE_COPY_MOVE(FormOverTerminal)

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The height the form needs to show without scrolling at the current width.
  int form_height() const;

  QScrollArea* form_;
  QWidget* terminal_;
};

}  // namespace tandrel
