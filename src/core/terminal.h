#pragma once
// The terminal pane's line feed and the debug log.

#include <functional>
#include <string>
#include <string_view>

#include <QString>

namespace tandrel {

// Receives each finished line ("[HH:MM:SS] message") on the main thread. The main window
// installs one that appends to its terminal pane; without a sink, lines are dropped.
using TerminalSink = std::function<void(const QString& line)>;
void set_terminal_sink(TerminalSink sink);

// Any thread. Posts a task that stamps the line with the time of the task's run and hands it to
// the sink; lines therefore appear in call order.
void write_to_terminal(const QString& message);
void write_to_terminal(std::string_view utf8_message);

// Any thread. "[HH:MM:SS] message" on standard output while DEBUG_MODE is on.
void log(std::string_view utf8_message);

// Local wall-clock time as "%H:%M:%S".
QString clock_text();

}  // namespace tandrel
