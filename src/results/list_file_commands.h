#pragma once
// SAVE TXT and LOAD TXT of the main window: the refine target's list written to a list file, and
// a list file opened in a new result window that becomes the refine target. Main thread; the file
// work runs there too, while the boxes and dialogs block the windows.

class QWidget;

namespace tandrel {

// SAVE TXT: the refine target's target files (get_target_files) to a file the user names.
void save_active_window_results(QWidget* main_window);

// LOAD TXT: a list file the user picks, in a new result window over `main_window`.
void load_txt(QWidget* main_window);

}  // namespace tandrel
