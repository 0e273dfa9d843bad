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

FormOverTerminal::FormOverTerminal(QScrollArea* form, QWidget* terminal, QWidget* parent)
    : QWidget(parent), form_(form), terminal_(terminal) {
  form_->setParent(this);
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
  const QSize terminal = terminal_->sizeHint();
  return QSize(std::max(page.width(), terminal.width()), page.height() + terminal.height());
}

QSize FormOverTerminal::minimumSizeHint() const {
  const QSize terminal = terminal_->minimumSizeHint();
  return QSize(terminal.width(), FORM_MIN_HEIGHT + terminal.height());
}

void FormOverTerminal::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int terminal_min = terminal_->minimumSizeHint().height();
  const int form = std::min(form_height(),
                            std::max(height() - terminal_min, std::min(FORM_MIN_HEIGHT, height())));
  form_->setGeometry(0, 0, width(), form);
  terminal_->setGeometry(0, form, width(), std::max(0, height() - form));
}

}  // namespace tandrel
