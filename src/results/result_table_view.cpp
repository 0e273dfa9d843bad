#include "results/result_table_view.h"

#include "platform/file_drag.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace tandrel {

ResultTableView::ResultTableView(QWidget* parent) : QTableView(parent) {
  // With dragging on, a press on a row that is already selected keeps the selection until the
  // release, so several selected rows can be dragged together; a plain click still selects one.
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
}

void ResultTableView::set_drag_paths(std::function<std::vector<std::string>()> paths) {
  drag_paths_ = std::move(paths);
}

void ResultTableView::set_drag_runner(FileDragRunner runner) { drag_runner_ = std::move(runner); }

std::unique_ptr<QMimeData> ResultTableView::drag_mime_data() const {
  if (!drag_paths_) return nullptr;
  return make_file_drag_data(drag_paths_());
}

void ResultTableView::startDrag(Qt::DropActions) {
  if (drag_paths_) drag_files_out(this, drag_paths_(), drag_runner_);
}

void ResultTableView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The middle button has no meaning in the table: it neither selects nor opens the menu.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  // Qt reports the platform's secondary button (button 2 on macOS, 3 on X11) as RightButton.
  if (event->button() == Qt::RightButton) {
    Q_EMIT secondary_clicked(index.isValid() ? index.row() : -1,
                             event->globalPosition().toPoint());
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && index.isValid()) Q_EMIT row_left_clicked(index.row());
}

void ResultTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    mousePressEvent(event);
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

void ResultTableView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QTableView::keyPressEvent(event);
  const QModelIndex after = currentIndex();
  if (after.isValid() && after.row() != before.row()) Q_EMIT keyboard_row_changed(after.row());
}

}  // namespace tandrel
