#pragma once
// Qt's own texts (the buttons of message boxes, the file and folder dialogs) in Japanese, like
// the rest of the program. Main thread, before the first window.

class QCoreApplication;

namespace tandrel {

// Loads Qt's Japanese catalogue from Qt's translations folder and installs it once. False when
// the catalogue is not there (Qt then speaks English; nothing else changes).
bool install_qt_translations(QCoreApplication& app);

}  // namespace tandrel
