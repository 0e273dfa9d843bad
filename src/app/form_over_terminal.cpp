/*
 * Lays out the scrolling form, the action row and the terminal in one column by hand; resizeEvent
 * gives the action row its hinted height, the form what form_height asks for as far as room
 * allows, and the terminal the rest.
 */
#include "app/form_over_terminal.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tandrel {
namespace {

// Enough of the form to show that it scrolls.
constexpr int FORM_MIN_HEIGHT = 80;

}  // namespace

FormOverTerminal::FormOverTerminal(QScrollArea* form, QWidget* actions, QWidget* terminal,
                                   QWidget* parent)
    : QWidget(parent), form_(form), actions_(actions), terminal_(terminal) {
  form_->setParent(this);
  actions_->setParent(this);
  terminal_->setParent(this);
}

int FormOverTerminal::form_height() const {
  const QWidget* page = form_->widget();
  int height = page->sizeHint().height();
  // Narrower than the form: its horizontal scroll bar takes room as well.
  if (width() < page->minimumSizeHint().width())
    height += form_->horizontalScrollBar()->sizeHint().height();
  return height;
}

QSize FormOverTerminal::sizeHint() const {
  const QSize page = form_->widget()->sizeHint();
  const QSize actions = actions_->sizeHint();
  const QSize terminal = terminal_->sizeHint();
  return QSize(std::max({page.width(), actions.width(), terminal.width()}),
               page.height() + actions.height() + terminal.height());
}

QSize FormOverTerminal::minimumSizeHint() const {
  const QSize actions = actions_->minimumSizeHint();
  const QSize terminal = terminal_->minimumSizeHint();
  // Reserves FORM_MIN_HEIGHT for the form, the action row's full hinted height and the terminal's
  // minimum.
  return QSize(std::max(actions.width(), terminal.width()),
               FORM_MIN_HEIGHT + actions_->sizeHint().height() + terminal.height());
}

void FormOverTerminal::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int actions = actions_->sizeHint().height();
  const int terminal_min = terminal_->minimumSizeHint().height();
  const int room = std::max(0, height() - actions);
  // Height 500, action row 40 and terminal minimum 100 give room 460, so the form gets its need up
  // to 360; at height 150 room is 110 and the form still gets up to 80, squeezing the terminal.
  const int form =
      std::min(form_height(), std::max(room - terminal_min, std::min(FORM_MIN_HEIGHT, room)));
  form_->setGeometry(0, 0, width(), form);
  actions_->setGeometry(0, form, width(), actions);
  terminal_->setGeometry(0, form + actions, width(), std::max(0, height() - form - actions));
}

}  // namespace tandrel
