/*
 * Lowers only the calling thread's priority on Linux and macOS, and does nothing elsewhere.
 */
#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <pthread.h>
#endif

#include <algorithm>
#include <cerrno>

namespace tandrel {

void lower_thread_priority(int niceness) {
#if defined(__linux__)
  const pid_t thread = ::gettid();
  // errno is cleared first because -1 is a legal nice value, so only errno tells a failure apart.
  // The result is capped at 19, the weakest value.
  errno = 0;
  const int nice_value = ::getpriority(PRIO_PROCESS, id_t(thread));
  if (errno == 0) ::setpriority(PRIO_PROCESS, id_t(thread), std::min(nice_value + niceness, 19));
#elif defined(__APPLE__)
  (void)niceness;
  pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0);
#else
  (void)niceness;
#endif
}

}  // namespace tandrel
