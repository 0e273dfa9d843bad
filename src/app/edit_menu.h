#pragma once
// The edit menu ("切り取り", "コピー", "貼り付け", "すべて選択") on a secondary click on every
// single-line entry and multi-line text area of the application. Main thread.

#include <QPoint>

class QApplication;
class QMenu;
class QWidget;

namespace tandrel {

// The text widget (QLineEdit, QPlainTextEdit or QTextEdit) that `widget` is or whose viewport it
// is; nullptr for anything else, read-only drop-downs included.
QWidget* editable_text_widget(QWidget* widget);

// Builds the menu for `target` (one of the widgets above); the caller shows it.
QMenu* build_edit_menu(QWidget* target, QWidget* menu_parent);

// Builds the menu and shows it at `global_pos`; it deletes itself when closed.
void show_editable_context_menu(QWidget* target, const QPoint& global_pos);

// Binds the menu for the whole application: context-menu requests (the right button) on any
// text widget, present or future. Installing twice changes nothing.
void install_edit_menu(QApplication& app);

}  // namespace tandrel
