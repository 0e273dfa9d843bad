/*
 * Checks that process_ui_tasks runs queued tasks in posting order, goes on past a throwing task
 * and also runs tasks posted during the drain, and that terminal lines from any thread reach the
 * sink only when it runs, in call order.
 */
#include "core/task_queue.h"
#include "core/terminal.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>
#include <thread>

namespace tandrel {
namespace {

TEST(TaskQueue, FailingTaskDoesNotStopTheDrain) {
  QStringList ran;
  post_ui_task([&] { ran << "first"; });
  post_ui_task([] { throw std::runtime_error("boom"); });
  post_ui_task([&] {
    ran << "second";
    post_ui_task([&] { ran << "posted during drain"; });
  });
  process_ui_tasks();
  EXPECT_EQ(ran, (QStringList{"first", "second", "posted during drain"}));
}

TEST(Terminal, LinesFromSeveralThreadsKeepCallOrder) {
  QStringList lines;
  // mid(11) drops the 11 characters that come before each written text in the line the sink
  // receives.
  set_terminal_sink([&](const QString& line) { lines << line.mid(11); });
  write_to_terminal(std::string_view("main 1"));
  std::thread([] { write_to_terminal(std::string_view("worker")); }).join();
  write_to_terminal(QStringLiteral("main 2"));
  EXPECT_TRUE(lines.isEmpty()) << "lines appear only when the pump runs";
  process_ui_tasks();
  // The sink is cleared before the local list goes out of scope, so later writes cannot reach it.
  set_terminal_sink(nullptr);
  EXPECT_EQ(lines, (QStringList{"main 1", "worker", "main 2"}));
}

}  // namespace
}  // namespace tandrel
