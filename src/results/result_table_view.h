#pragma once
// The result table: a QTableView that reports the clicks and keys the result window handles
// itself and lets the selected rows be dragged out as files. Tab and Shift+Tab leave the table
// instead of moving between its cells. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTableView>

#include "platform/file_drag.h"

class QMimeData;

namespace tandrel {

class ResultTableView final : public QTableView {
  Q_OBJECT

 public:
  explicit ResultTableView(QWidget* parent);
  Q_DISABLE_COPY_MOVE(ResultTableView)

  // The paths a drag carries (the window's selected paths, in table order); no drag without it.
  void set_drag_paths(std::function<std::vector<std::string>()> paths);
  // What a drag started now would offer; null when nothing is selected.
  std::unique_ptr<QMimeData> drag_mime_data() const;
  // Runs the drag; QDrag::exec by default. Tests put a recorder here.
  void set_drag_runner(FileDragRunner runner);

 Q_SIGNALS:
  // After the view's own selection handling of a left click over `row`.
  void row_left_clicked(int row);
  // A click of the secondary (right) button; `row` is -1 when the pointer is not over a row. The
  // view does no selection handling of its own for it.
  void secondary_clicked(int row, const QPoint& global_pos);
  // The current row moved through the keyboard (arrow keys, page keys, home, end).
  void keyboard_row_changed(int row);
  // A left double click on `row`, or Return or Enter with `row` current: open its file.
  void open_requested(int row);
  // The Menu key or Shift+F10 with `row` current; `global_pos` lies on the row's visible cell.
  void menu_key_pressed(int row, const QPoint& global_pos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // Only a left double click opens; a right one counts as another secondary click, a middle one
  // does nothing.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Offers the files themselves instead of the model's rows; a move done by the drop target
  // removes nothing from the table.
  void startDrag(Qt::DropActions supported_actions) override;

 private:
  std::function<std::vector<std::string>()> drag_paths_;
  FileDragRunner drag_runner_;
};

}  // namespace tandrel
