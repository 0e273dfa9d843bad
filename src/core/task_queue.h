#pragma once
// The main-thread task queue: the only channel from worker threads to the user interface.
// Any thread may post; only the main thread drains (process_ui_tasks, every 50 ms).

#include <functional>

class QObject;

namespace tandrel {

using UiTask = std::function<void()>;

// Never blocks; the queue is unbounded. Tasks run on the main thread in posting order.
void post_ui_task(UiTask task);

// One drain: runs every queued task, including tasks posted during the drain. A task that throws
// is reported on standard error and the drain goes on with the next one.
void process_ui_tasks();

// Starts the 50 ms pump on the main thread; it lives as long as `owner`.
void start_ui_task_pump(QObject* owner);

}  // namespace tandrel
