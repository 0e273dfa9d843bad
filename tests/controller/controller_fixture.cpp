/*
 * Shared scaffolding for the controller tests. pump_until alternates the application's task queue
 * with Qt event handling until a condition holds. ControllerTest waits out any search left running
 * and drains queued tasks before building a fresh MainWindow. Afterwards it closes and deletes the
 * result windows, clears the registry, destroys the MainWindow and resets the factory, job runner
 * and stop flag. use_fake_windows routes each new result window into `opened`.
 */
#include "controller_fixture.h"

#include "core/task_queue.h"
#include "search/search_controller.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>

#include <thread>

namespace tandrel::testing {

bool pump_until(const std::function<bool()>& done) {
  QDeadlineTimer deadline(30000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Tasks run first so that the events they post are handled in the same round. DeferredDelete
    // is sent explicitly because objects given to deleteLater are not deleted by processEvents
    // called outside an event loop.
    process_ui_tasks();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

FakeResultWindow::FakeResultWindow(QWidget* master, std::vector<std::string> files)
    : QWidget(master, Qt::Window), files(std::move(files)) {}

FakeResultWindow::~FakeResultWindow() { unregister_result_window(this); }

QStringList terminal_messages(const MainWindow& window) {
  QStringList messages;
  // Every line ends with a line break, so the text splits into lines and one empty tail.
  QStringList lines = window.terminal_text_widget->toPlainText().split(QLatin1Char('\n'));
  // An empty widget splits into one empty string, so the result is then an empty list.
  lines.removeLast();
  // Drops an 11-character stamp: "[00:00:00] 前の検索" becomes "前の検索".
  for (const QString& line : lines) messages << line.mid(11);
  return messages;
}

void ControllerTest::SetUp() {
  ASSERT_TRUE(pump_until([] { return !is_searching(); })) << "a search of an earlier test runs";
  process_ui_tasks();
  window = std::make_unique<MainWindow>();
}

void ControllerTest::TearDown() {
  pump_until([] { return !is_searching(); });
  process_ui_tasks();
  // Iterates a copy because closing a window can change the registry while the loop runs.
  for (RefineTarget* target : std::vector<RefineTarget*>(result_windows())) {
    if (auto* widget = dynamic_cast<QWidget*>(target)) widget->close();
  }
  // Fakes are children of the MainWindow, so they are deleted here, before window.reset().
  // Otherwise that reset would delete them first and leave dangling pointers in `opened`.
  for (FakeResultWindow* fake : opened) delete fake;
  opened.clear();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  result_windows().clear();
  window.reset();
  set_result_window_factory(nullptr);
  set_search_job_runner(nullptr);
  search_stop_event() = false;
}

void ControllerTest::use_fake_windows() {
  set_result_window_factory([this](QWidget* master, std::vector<std::string> files,
                                   std::vector<std::string> infos,
                                   std::optional<QString> total_count,
                                   std::optional<double> elapsed_time) -> RefineTarget* {
    auto* fake = new FakeResultWindow(master, std::move(files));
    fake->infos = std::move(infos);
    fake->total_count = std::move(total_count);
    fake->elapsed_time = elapsed_time;
    opened.push_back(fake);
    return fake;
  });
}

}  // namespace tandrel::testing
