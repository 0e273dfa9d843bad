#pragma once
// The preview pane: a large preview of one file in a caller-owned label, made on a worker
// thread and applied through the task queue. Main thread only.

#include <string>

#include <QSize>

class QLabel;

namespace tandrel {

inline constexpr QSize DEFAULT_PREVIEW_SIZE{500, 500};

void update_preview_label(QLabel* target_label, const std::string& file_path,
                          QSize size = DEFAULT_PREVIEW_SIZE);

}  // namespace tandrel
