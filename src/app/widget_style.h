#pragma once
// Small helpers that give widgets the application's flat dark look. Main thread.

#include <QFont>
#include <QString>

class QAbstractButton;
class QWidget;

namespace tandrel {

// A solid background that also covers child areas the style sheet does not reach.
void paint_background(QWidget* widget, const QString& colour);

// Flat button: `background` is also its highlight colour.
void style_flat_button(QAbstractButton* button, const QString& background,
                       const QString& text_colour, int padding_x = 6);

// Width of `characters` average characters of `font`, the toolkit's text unit for sizes.
int width_in_characters(const QFont& font, int characters);

}  // namespace tandrel
