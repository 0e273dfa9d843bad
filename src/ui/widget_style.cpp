/*
 * Sets up the dark look. apply_dark_theme installs the Fusion style, the palette built by
 * dark_palette and an application-wide style sheet for menus; the other functions restyle single
 * widgets only. Colours come from the CLR_ constants plus a few local grey shades.
 */
#include "ui/widget_style.h"

#include "core/constants.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace tandrel {
namespace {

constexpr const char* MENU_BORDER = "#5A5A5A";
constexpr const char* DISABLED_TEXT = "#6E6E6E";

QPalette dark_palette() {
  QPalette palette;
  // Sets the role for all colour groups; the disabled group is then overridden for the three text
  // roles further down.
  auto set = [&palette](QPalette::ColorRole role, const char* colour) {
    palette.setColor(QPalette::All, role, QColor(colour));
  };
  set(QPalette::Window, CLR_BG);
  set(QPalette::WindowText, CLR_TEXT);
  set(QPalette::Base, CLR_ENTRY);
  set(QPalette::AlternateBase, CLR_CARD);
  set(QPalette::Text, CLR_TEXT);
  set(QPalette::Button, "#333333");
  set(QPalette::ButtonText, CLR_TEXT);
  set(QPalette::BrightText, CLR_WHITE);
  set(QPalette::Highlight, CLR_ACCENT);
  set(QPalette::HighlightedText, CLR_WHITE);
  set(QPalette::ToolTipBase, CLR_CARD);
  set(QPalette::ToolTipText, CLR_TEXT);
  set(QPalette::PlaceholderText, "#8A8A8A");
  set(QPalette::Link, CLR_MAP);
  // Fusion shades scroll bars, frames and bevels from these.
  set(QPalette::Light, "#505050");
  set(QPalette::Midlight, "#3C3C3C");
  set(QPalette::Mid, "#2A2A2A");
  set(QPalette::Dark, "#1A1A1A");
  set(QPalette::Shadow, "#000000");
  // Without this, text in disabled controls would keep CLR_TEXT and look the same as enabled text.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, QColor(DISABLED_TEXT));
  return palette;
}

}  // namespace

void apply_dark_theme(QApplication& app) {
  // If Fusion cannot be created, the current style stays and only the palette and the style sheet
  // apply.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(dark_palette());
  // Fusion draws a menu's frame in a shade of the window colour, which vanishes on black.
  app.setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                                   "QMenu::item:selected { background: %4; }"
                                   "QMenu::item:disabled { color: %5; }"
                                   "QMenu::separator { height: 1px; background: %3;"
                                   " margin: 3px 6px; }")
                        .arg(CLR_CARD, CLR_TEXT, MENU_BORDER, CLR_ACCENT, DISABLED_TEXT));
}

// Changes only the Window role of the widget's own palette; auto-fill makes Qt paint that colour
// before the widget draws.
void paint_background(QWidget* widget, const QString& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(colour));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void style_flat_button(QAbstractButton* button, const QString& background,
                       const QString& text_colour, int padding_x, bool highlight) {
  // Only push buttons have a flat property; other button kinds rely on the style sheet alone.
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setFlat(true);
  const QString border = highlight ? background : QStringLiteral("transparent");
  // The three strings fill %1 to %3 and the second arg fills %4 with the padding; padding_x 8
  // gives "padding: 3px 8px".
  button->setStyleSheet(
      QStringLiteral("QAbstractButton { background: %1; color: %2; border: 1px solid %3;"
                     " padding: 3px %4px; }"
                     "QAbstractButton:hover, QAbstractButton:pressed, QAbstractButton:focus,"
                     " QAbstractButton:checked { background: %1; border: 1px solid %3; }"
                     "QAbstractButton:disabled { color: #222222; }")
          .arg(background, text_colour, border)
          .arg(padding_x));
}

// For example, if "0" is 7 px wide, 10 characters give 70 px.
int width_in_characters(const QFont& font, int characters) {
  // A character is the width of "0" in the font; the widget's own padding comes on top.
  return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * characters;
}

}  // namespace tandrel
