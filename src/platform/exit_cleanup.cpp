#include "platform/exit_cleanup.h"

#include "platform/child_process.h"
#include "platform/temporary_folder.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace tandrel {
namespace {

constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by the watcher thread: the handler itself may only make
// async-signal-safe calls, and removing folders is none of them.
int interrupt_pipe[2] = {-1, -1};

extern "C" void on_interrupt(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  ssize_t ignored = write(interrupt_pipe[1], &number, 1);
  (void)ignored;
  errno = saved;
}

void watch_interrupts() {
  unsigned char number = 0;
  ssize_t n;
  while ((n = read(interrupt_pipe[0], &number, 1)) != 1) {
    if (n == 0 || errno != EINTR) return;
  }
  release_before_exit();
  const int signal = number;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void release_before_exit() {
  // Children first: a thumbnailer still writing could otherwise refill a removed folder.
  end_all_children();
  remove_all_temporary_folders();
}

void install_interrupt_cleanup() {
  if (interrupt_pipe[0] >= 0) return;
  if (pipe(interrupt_pipe) != 0) return;
  for (const int end : interrupt_pipe) fcntl(end, F_SETFD, FD_CLOEXEC);
  // Only the handler's end must never block.
  fcntl(interrupt_pipe[1], F_SETFL, fcntl(interrupt_pipe[1], F_GETFL) | O_NONBLOCK);
  std::thread(watch_interrupts).detach();
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : CAUGHT_SIGNALS) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    // A signal the program was started to ignore (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace tandrel
