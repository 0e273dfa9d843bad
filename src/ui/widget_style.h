#pragma once
// The application's flat dark look: the palette and pop-up menus of every window, and the flat
// buttons of the main window and the result windows. Main thread.

#include <QFont>
#include <QString>

class QAbstractButton;
class QApplication;
class QWidget;

namespace tandrel {

// Fusion drawn from a dark palette (drop-down lists, scroll bars, dialogs), and pop-up menus in
// CLR_CARD with a visible one-pixel border and CLR_ACCENT on the highlighted item. Once, before
// the first window.
void apply_dark_theme(QApplication& app);

// A solid background that also covers child areas the style sheet does not reach.
void paint_background(QWidget* widget, const QString& colour);

// The one flat-button style: `background` is also the highlight colour, so hovering, pressing
// or focusing a button never changes its look; `highlight` false draws no highlight border.
void style_flat_button(QAbstractButton* button, const QString& background,
                       const QString& text_colour = QStringLiteral("#000000"), int padding_x = 8,
                       bool highlight = true);

// Width of `characters` average characters of `font`, the toolkit's text unit for sizes.
int width_in_characters(const QFont& font, int characters);

}  // namespace tandrel
