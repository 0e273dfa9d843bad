#pragma once
// The date picker behind each "📅" button. Main thread.

class QLineEdit;
class QWidget;

namespace tandrel {

// Opens a new picker window owned by `owner`: a calendar and "OK", which writes the picked date
// as "yyyy-mm-dd" over the whole text of `entry` and closes the picker. Closing it otherwise
// changes nothing. Returns the picker window.
QWidget* open_date_picker(QWidget* owner, QLineEdit* entry);

}  // namespace tandrel
