/*
 * Styling helpers for a flat look: a palette background that the widget fills itself, a button
 * style sheet whose hover and pressed states keep the base colour, and a width in "0" characters.
 */
#include "app/widget_style.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPalette>
#include <QWidget>

namespace tandrel {

void paint_background(QWidget* widget, const QString& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(colour));
  widget->setPalette(palette);
  // Without auto-fill the palette's Window colour would not be painted behind the widget.
  widget->setAutoFillBackground(true);
}

void style_flat_button(QAbstractButton* button, const QString& background,
                       const QString& text_colour, int padding_x) {
  // With padding_x 6 the rule reads "padding: 4px 6px"; the hover and pressed rule repeats %1, so
  // the button never changes colour under the pointer.
  button->setStyleSheet(
      QStringLiteral("QAbstractButton { background: %1; color: %2; border: none;"
                     " padding: 4px %3px; }"
                     "QAbstractButton:hover, QAbstractButton:pressed { background: %1; }")
          .arg(background, text_colour)
          .arg(padding_x));
}

int width_in_characters(const QFont& font, int characters) {
  // A character is the width of "0" in the font; the widget's own padding comes on top.
  return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * characters;
}

}  // namespace tandrel
