#pragma once
// The preview pane: a large preview of one file in a caller-owned label, made on a worker
// thread and applied through the task queue; with it, in a caller-owned line under the picture,
// the prompt or description the picture carries, read on the same worker. Main thread only.

#include <functional>
#include <string>

#include <QSize>

class QLabel;

namespace tandrel {

class PreviewDescriptionView;

inline constexpr QSize DEFAULT_PREVIEW_SIZE{500, 500};

// `description`, when given, is hidden at once and shows the picture's words once they are read;
// it never shows the words of an earlier request.
void update_preview_label(QLabel* target_label, const std::string& file_path,
                          QSize size = DEFAULT_PREVIEW_SIZE,
                          PreviewDescriptionView* description = nullptr);

// A left-click action on a preview label (the gallery's big preview uses one); every preview
// request removes it again. Main thread.
void set_preview_click_action(QLabel* label, std::function<void()> action);
bool has_preview_click_action(const QLabel* label);

// Tests: while `fail` is true every load worker fails to start, as when the system has no
// thread left to give. Main thread.
void fail_preview_thread_starts_for_testing(bool fail);

// Load workers still running; tests wait for 0 before draining the task queue. Any thread.
int preview_loads_in_flight();

}  // namespace tandrel
