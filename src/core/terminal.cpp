/*
 * Terminal lines travel as tasks on the main-thread queue to the one installed sink, and each is
 * stamped with the time at which its task runs. The debug log instead writes straight to standard
 * output, under its own mutex.
 */
#include "core/terminal.h"

#include "core/constants.h"
#include "core/task_queue.h"

#include <QTime>

#include <cstdio>
#include <mutex>

namespace tandrel {
namespace {

// Main thread only: the sink is installed and called from tasks.
TerminalSink& sink() {
  static TerminalSink current;
  return current;
}

}  // namespace

void set_terminal_sink(TerminalSink new_sink) { sink() = std::move(new_sink); }

QString clock_text() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

void write_to_terminal(const QString& message) {
  // The message is captured by value because the task runs later, on the main thread, after the
  // caller's string may be gone.
  post_ui_task([message] {
    if (sink()) sink()(QStringLiteral("[") + clock_text() + QStringLiteral("] ") + message);
  });
}

void write_to_terminal(std::string_view utf8_message) {
  write_to_terminal(QString::fromUtf8(utf8_message.data(), qsizetype(utf8_message.size())));
}

void log(std::string_view utf8_message) {
  if (!DEBUG_MODE) return;
  // The mutex keeps lines from two threads from mixing on standard output; the time stamp is taken
  // before the lock.
  static std::mutex stdout_mutex;
  const QByteArray stamp = clock_text().toUtf8();
  std::lock_guard lock(stdout_mutex);
  std::fprintf(stdout, "[%s] %.*s\n", stamp.constData(), int(utf8_message.size()), utf8_message.data());
  std::fflush(stdout);
}

}  // namespace tandrel
