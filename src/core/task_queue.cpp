/*
 * Worker threads hand closures to the main thread through one process-wide deque guarded by one
 * mutex. post_ui_task appends to it, and process_ui_tasks pops tasks one at a time and runs each
 * outside the lock. start_ui_task_pump drains the queue once at once and then on each tick of a
 * repeating Qt timer owned by `owner`.
 */
#include "core/task_queue.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

namespace tandrel {
namespace {

// Function-local statics are built on their first call, so a post from any thread finds the queue
// even before any pump has started.
std::mutex& queue_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::deque<UiTask>& queue() {
  static std::deque<UiTask> tasks;
  return tasks;
}

// The lock covers only the move of the front task out of the deque, so a task that posts while it
// runs does not deadlock, and its new tasks are taken in the same drain.
bool take_task(UiTask& out) {
  std::lock_guard lock(queue_mutex());
  if (queue().empty()) return false;
  out = std::move(queue().front());
  queue().pop_front();
  return true;
}

}  // namespace

void post_ui_task(UiTask task) {
  std::lock_guard lock(queue_mutex());
  queue().push_back(std::move(task));
}

void process_ui_tasks() {
  UiTask task;
  while (take_task(task)) {
    try {
      if (task) task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "UI task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "UI task failed\n");
    }
    // Clears the finished closure so its captures are released before the next task is taken.
    task = nullptr;
  }
}

void start_ui_task_pump(QObject* owner) {
  auto* timer = new QTimer(owner);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [] { process_ui_tasks(); });
  process_ui_tasks();
  timer->start();
}

}  // namespace tandrel
