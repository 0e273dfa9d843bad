#pragma once
// The result table: a QTableView that reports the clicks the result window handles itself.
// Main thread only.

#include <QTableView>

namespace tandrel {

class ResultTableView final : public QTableView {
  Q_OBJECT

 public:
  explicit ResultTableView(QWidget* parent);
  Q_DISABLE_COPY_MOVE(ResultTableView)

 Q_SIGNALS:
  // After the view's own selection handling of a left click over `row`.
  void row_left_clicked(int row);
  // A click of the secondary (right) button; `row` is -1 when the pointer is not over a row. The
  // view does no selection handling of its own for it.
  void secondary_clicked(int row, const QPoint& global_pos);
  // The current row moved through the keyboard (arrow keys, page keys, home, end).
  void keyboard_row_changed(int row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // Only a left double click opens; a right one counts as another secondary click, a middle one
  // does nothing.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tandrel
