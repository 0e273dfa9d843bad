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
  setTabKeyNavigation(false);
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { Q_EMIT open_requested(index.row()); });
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
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool open_key = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                        modifiers == Qt::NoModifier;
  const bool menu_key = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                        (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
  if (open_key || menu_key) {
    // Taken here whether or not a row is current: the view's own Return handling would pass the
    // key on to the window, and an unhandled Menu key would come back as a context menu event.
    event->accept();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    if (open_key) {
      Q_EMIT open_requested(current.row());
      return;
    }
    scrollTo(current);
    const QRect cell = visualRect(current);
    Q_EMIT menu_key_pressed(current.row(), viewport()->mapToGlobal(cell.bottomLeft()));
    return;
  }
  const QModelIndex before = currentIndex();
  QTableView::keyPressEvent(event);
  const QModelIndex after = currentIndex();
  if (after.isValid() && after.row() != before.row()) Q_EMIT keyboard_row_changed(after.row());
}

}  // namespace tandrel
