#include "results/result_table_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tandrel {

ResultTableView::ResultTableView(QWidget* parent) : QTableView(parent) {}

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
