#pragma once
// The pieces of the main window's search form and how they look: labelled sections, entries,
// choice buttons and the search button's two states. Main thread.

#include <QString>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tandrel {

// A labelled section of the form: its title above a body with the given inner margins.
struct FormSection {
  QWidget* frame;
  QVBoxLayout* body;
};

FormSection make_form_section(QWidget* parent, const QString& title, const char* title_colour,
                              int margin_x, int margin_y);

// Folder entries keep 3 px of inner space above and below their text; the keyword and
// exclusion grids use the same entry without it.
QLineEdit* make_form_entry(QWidget* parent, int inner_space_y);

// Date and size entries: the same colours in the application's default font.
QLineEdit* make_filter_entry(QWidget* parent, int characters);

QLabel* make_gray_label(const QString& text, QWidget* parent);

// A gray label for `control`, its buddy, and `name` as the control's accessible name.
QLabel* labelled(QWidget* control, const QString& text, const QString& name, QWidget* parent);

// Check boxes and radio buttons draw their indicator in the palette's Base colour.
void style_choice(QAbstractButton* button, const char* text_colour, const char* indicator);

// "SEARCH EXECUTE" at rest, "STOP SEARCH" in the exclusion colour while a search runs.
void style_search_button(QPushButton* button, bool searching);

// Three entries side by side sharing the width equally, as in the keyword grid; each is named
// `name` and its number from 1.
void add_entry_grid(QGridLayout* grid, QLineEdit** entries, int count, QWidget* parent,
                    const QString& name);

}  // namespace tandrel
