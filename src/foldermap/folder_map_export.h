#pragma once
// The image export of a map window ("📸 画像として保存", `save_map_as_image`): measures the image,
// asks for a reduced scale above the size thresholds, asks for the file, then draws and writes
// the PNG on a worker thread that holds its own reference to the layout, so closing the map
// window does not stop it. Its message boxes and file dialog belong to `owner` (the main window).
// Main thread.

#include <memory>

class QWidget;

namespace tandrel {

class FolderMapLayout;

void save_map_as_image(QWidget* owner, std::shared_ptr<const FolderMapLayout> layout);

// Exports whose worker has not finished yet (for tests and for waiting at shut-down of a test).
int running_map_exports();

}  // namespace tandrel
