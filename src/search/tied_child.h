#pragma once
// Starts a child process without a shell, tied to the calling thread: the kernel kills it when
// that thread ends, so a `find` is never left walking a tree after the program has gone.

#include <string>
#include <vector>

#include <sys/types.h>

namespace tandrel {

// Runs args[0] (looked up on PATH unless it holds a '/') with `args` and `env`; standard input is
// /dev/null, standard output and error go to the given descriptors. Returns 0 and sets `pid`,
// or the errno of the failure (ENOENT for a program that cannot be found or run).
int start_tied_child(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     int stdout_fd, int stderr_fd, pid_t& pid);

}  // namespace tandrel
