#pragma once
// Whether a process has ended, for tests that check nothing is left running.

#include <sys/types.h>

namespace tandrel::testing {

// Gone, or a zombie that only waits for a parent to collect it.
bool process_gone(pid_t pid);

// Waits until process_gone(pid). The deadline only keeps a broken build from hanging the suite;
// nothing is measured.
bool wait_until_gone(pid_t pid);

}  // namespace tandrel::testing
