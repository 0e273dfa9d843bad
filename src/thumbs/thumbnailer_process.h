#pragma once
// Runs a thumbnailer: argv as given (no shell), standard streams on /dev/null, in its own
// process group so that a time-out kills whatever it started too. Any thread.

#include <chrono>
#include <string>
#include <vector>

namespace tandrel {

enum class ProcessOutcome { Finished, TimedOut, NotStarted };

ProcessOutcome run_thumbnailer_process(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds time_limit);

}  // namespace tandrel
