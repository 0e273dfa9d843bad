#pragma once
// What the window benchmarks time with: wall and main-thread processor time, the longest stall of
// the event loop, and running the loop until something holds. Main thread only.

#include <time.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace bench_timing {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the main thread: on a busy machine wall time mostly measures the other processes.
inline double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest gap between two runs of a zero-interval timer: how long the event loop was held,
// in wall time and in the main thread's own processor time.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      const double cpu = thread_cpu_ms();
      longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
      longest_cpu_ = std::max(longest_cpu_, cpu - last_cpu_);
      last_ = now;
      last_cpu_ = cpu;
    });
    timer_.start();
  }
  void reset() {
    last_ = Clock::now();
    last_cpu_ = thread_cpu_ms();
    longest_ = longest_cpu_ = 0.0;
  }
  double longest_ms() const { return longest_; }
  double longest_cpu_ms() const { return longest_cpu_; }

 private:
  QTimer timer_;
  Clock::time_point last_ = Clock::now();
  double last_cpu_ = thread_cpu_ms();
  double longest_ = 0.0;
  double longest_cpu_ = 0.0;
};

// Runs the event loop until `done` holds.
inline void run_until(const std::function<bool()>& done) {
  QTimer poll;
  QEventLoop loop;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  loop.exec();
}

}  // namespace bench_timing
