#pragma once
// Background threads that yield to the main thread: on a machine with two cores, a few busy
// workers at the main thread's own priority keep it waiting for a core for tens of milliseconds.

namespace tandrel {

inline constexpr int BACKGROUND_NICENESS = 5;

// Lowers the calling thread's priority by `niceness` steps (Linux: its nice value; macOS: the
// utility class). Threads it starts afterwards inherit the lower priority. Never fails loudly.
void lower_thread_priority(int niceness = BACKGROUND_NICENESS);

}  // namespace tandrel
