#pragma once
// Start-up of the application, everything but the event loop. Main thread.

class QApplication;

namespace tandrel {

class MainWindow;

// Detects the capabilities, loads Qt's Japanese texts, applies the dark theme, installs the
// result-window factory, builds and shows the main
// window, starts the task pump, binds the edit menu, posts the banner line and restores the
// autosave file. The caller owns the window.
MainWindow* start_application(QApplication& app);

}  // namespace tandrel
