#pragma once
// The date picker behind each "📅" button. Main thread.

class QLineEdit;
class QWidget;

namespace tandrel {

// Opens a new picker window owned by `owner`, beside `anchor` when given, showing the date that
// `entry` holds (today when it holds none): a calendar and "OK". "OK", or a double click or
// Enter on a day, writes the date as "yyyy-mm-dd" over the whole text of `entry` and closes the
// picker. Closing it otherwise changes nothing. Returns the picker window.
QWidget* open_date_picker(QWidget* owner, QLineEdit* entry, const QWidget* anchor = nullptr);

}  // namespace tandrel
