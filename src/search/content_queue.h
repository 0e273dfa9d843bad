#pragma once
// Checks file contents on a few worker threads ahead of the caller, who takes the answers in the
// order in which it queued the paths: the engine's list mode keeps its hits in list order while
// every core reads. One thread owns and drives the queue; the workers only run
// check_content_match, which shares nothing.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tandrel {

class ContentCheckQueue final {
 public:
  // `workers` threads (none when threads cannot be started: pop() then checks on the caller's
  // thread); at most `window` paths queued at once.
  ContentCheckQueue(std::string keyword, std::size_t workers, std::size_t window);
  // Waits for the checks under way; the paths not yet started are dropped.
  ~ContentCheckQueue();
  ContentCheckQueue(const ContentCheckQueue&) = delete;
  ContentCheckQueue& operator=(const ContentCheckQueue&) = delete;

  std::size_t size() const;
  bool full() const { return size() >= window_; }

  // Queues a path; the queue must not be full.
  void push(std::string path);
  // Whether the oldest path's answer is in.
  bool front_ready() const;
  // The oldest path's answer, waiting for it; the queue must not be empty.
  bool pop();
  // Drops the paths whose check has not started, keeping the older ones; returns how many went.
  std::size_t drop_unstarted();

  // Threads for a queue on this machine: every core, two at least, four at most.
  static std::size_t default_workers();

 private:
  struct Slot {
    std::string path;
    bool done = false;
    bool answer = false;
  };
  void work();

  const std::string keyword_;
  const std::size_t window_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable answer_ready_;
  std::deque<Slot> slots_;        // oldest first; a claimed slot stays put until it is popped
  std::uint64_t front_number_ = 0;  // number of slots_.front() in the order of pushing
  std::uint64_t next_claim_ = 0;    // number of the next slot a worker takes
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tandrel
