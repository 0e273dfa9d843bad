#pragma once
// The help window: HELP_TEXT, read-only, with a close button. Main thread.

class QWidget;

namespace tandrel {

// Opens one more, non-modal help window owned by `owner` and returns it; it is destroyed when
// closed by "閉じる" or by its window button.
QWidget* show_help_window(QWidget* owner);

}  // namespace tandrel
