/*
 * Builds the search form's recurring widgets in the shared fonts and colours. Each maker creates
 * its widget under the given parent, styles it and returns it for the caller to place.
 * make_form_section returns a frame and its inner body layout, and callers add their rows to the
 * body. labelled and add_entry_grid give controls accessible names. style_search_button can be
 * called again each time a search starts or stops, because it resets both the label and the
 * colours.
 */
#include "app/form_widgets.h"

#include "core/constants.h"
#include "ui/widget_style.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace tandrel {
namespace {

// The two labels style_search_button switches between; both are padded with two spaces on each
// side.
const QString SEARCH_IDLE_TEXT = QStringLiteral("  SEARCH EXECUTE  ");
const QString SEARCH_RUNNING_TEXT = QStringLiteral("  STOP SEARCH  ");

}  // namespace

FormSection make_form_section(QWidget* parent, const QString& title, const char* title_colour,
                              int margin_x, int margin_y) {
  auto* frame = new QWidget(parent);
  auto* outer = new QVBoxLayout(frame);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* label = new QLabel(title, frame);
  label->setFont(FONT_BOLD());
  // The title's colour comes from a style sheet, so each section can use its own colour, such as
  // the accent or the exclusion colour.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(title_colour));
  outer->addWidget(label);
  auto* body = new QVBoxLayout();
  // Only the body is inset; the outer layout has zero margins, so the title sits flush with the
  // frame's edge.
  body->setContentsMargins(margin_x, margin_y, margin_x, margin_y);
  body->setSpacing(0);
  // Stretch 1 lets the body take any spare height in the frame, which the terminal section relies
  // on.
  outer->addLayout(body, 1);
  return {frame, body};
}

QLineEdit* make_form_entry(QWidget* parent, int inner_space_y) {
  auto* entry = new QLineEdit(parent);
  entry->setFont(FONT_MAIN());
  entry->setFrame(false);
  // The chained arg calls fill %1 and %2 with the colours, then %3 with inner_space_y. So 3 gives
  // 3 px above and below the text and 0 gives none; the horizontal padding is 2 px either way.
  entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none;"
                                      " padding: %3px 2px; }")
                           .arg(CLR_ENTRY, CLR_WHITE)
                           .arg(inner_space_y));
  return entry;
}

QLineEdit* make_filter_entry(QWidget* parent, int characters) {
  auto* entry = new QLineEdit(parent);
  entry->setFont(QApplication::font());
  entry->setFrame(false);
  entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none;"
                                      " padding: 2px; }")
                           .arg(CLR_ENTRY, CLR_WHITE));
  // With 2 px of padding on each side, the extra 4 px leaves room for `characters` full characters
  // of the entry's own font.
  entry->setFixedWidth(width_in_characters(entry->font(), characters) + 4);
  return entry;
}

QLabel* make_gray_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_GRAY));
  return label;
}

QLabel* labelled(QWidget* control, const QString& text, const QString& name, QWidget* parent) {
  QLabel* label = make_gray_label(text, parent);
  label->setBuddy(control);
  control->setAccessibleName(name);
  return label;
}

void style_choice(QAbstractButton* button, const char* text_colour, const char* indicator) {
  QPalette palette = button->palette();
  palette.setColor(QPalette::WindowText, QColor(text_colour));
  palette.setColor(QPalette::Base, QColor(indicator));
  palette.setColor(QPalette::Text, QColor(CLR_TEXT));
  palette.setColor(QPalette::Window, QColor(CLR_BG));
  button->setPalette(palette);
}

void style_search_button(QPushButton* button, bool searching) {
  button->setText(searching ? SEARCH_RUNNING_TEXT : SEARCH_IDLE_TEXT);
  style_flat_button(button, searching ? CLR_EXCL : CLR_ACCENT, CLR_BLACK);
}

void add_entry_grid(QGridLayout* grid, QLineEdit** entries, int count, QWidget* parent,
                    const QString& name) {
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(10);
  grid->setContentsMargins(3, 5, 3, 5);
  for (int i = 0; i < count; ++i) {
    entries[i] = make_form_entry(parent, 0);
    entries[i]->setAccessibleName(name + QString::number(i + 1));
    // Three entries per row: i = 4 lands in row 1, column 1. A count that is not a multiple of 3
    // leaves the last row short.
    grid->addWidget(entries[i], i / 3, i % 3);
  }
  // Equal stretch on all three columns makes the entries share the width evenly.
  for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
}

}  // namespace tandrel
