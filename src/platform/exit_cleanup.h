#pragma once
// What the program leaves behind when it ends early: no child process and no temporary folder.

namespace tandrel {

// Kills every child the program waits for (with whatever they started) and then removes every
// live temporary folder; neither can be created afterwards. Call right before the process ends
// without unwinding (std::_Exit). Any thread.
void release_before_exit();

// From now on SIGINT, SIGTERM and SIGHUP first run release_before_exit() on a watcher thread,
// then end the program by the same signal, as if it had not been caught. Call once, early.
void install_interrupt_cleanup();

}  // namespace tandrel
