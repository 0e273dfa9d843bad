#pragma once
// Finds the controls of a window that a screen reader could not name. Main thread.

#include <QStringList>

class QWidget;

namespace tandrel::testing {

// Every text field, spin box, item view, combo box and button under `window` (its menus included) whose
// name says nothing: no accessible name, no buddy label and, for a button, no text with a letter
// in it (an emoji alone names nothing). A combo box needs its buddy label. Parts that Qt exposes as pieces of another control (a
// view's headers, a combo box's list) are left to that control. Gives each as "class objectName".
QStringList unnamed_controls(QWidget* window);

}  // namespace tandrel::testing
