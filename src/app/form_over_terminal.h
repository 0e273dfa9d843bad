#pragma once
// The main window's body, top to bottom: the scrolling search form, the action row (search,
// SAVE TXT, LOAD TXT and the status label) and the terminal section. The action row always
// shows whole; the form keeps its full height while the terminal can give way, down to its
// minimum, and only below that does the form scroll. Every extra pixel goes to the terminal.
// Where the form fits, the three read as one column, exactly as if nothing scrolled. Main thread.

#include <QWidget>

class QScrollArea;

namespace tandrel {

class FormOverTerminal final : public QWidget {
  Q_OBJECT

 public:
  // Takes the three widgets as children; `form` holds the form page as its resizable widget.
  FormOverTerminal(QScrollArea* form, QWidget* actions, QWidget* terminal, QWidget* parent);
  Q_DISABLE_COPY_MOVE(FormOverTerminal)

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The height the form needs to show without scrolling at the current width.
  int form_height() const;

  QScrollArea* form_;
  QWidget* actions_;
  QWidget* terminal_;
};

}  // namespace tandrel
