/*
 * Runs check_content_match on worker threads over a deque of slots numbered in push order:
 * `front_number_` is the number of the front slot and `next_claim_` that of the first unclaimed
 * one, so the slots between them are started or done. push wakes a worker through `work_ready_`.
 * The worker claims the next slot, checks it without the lock, marks it done and signals
 * `answer_ready_`. pop waits until the front slot is done, then removes it. The destructor sets
 * `stopping_` and joins the workers.
 */
#include "search/content_queue.h"

#include "search/content_match.h"

#include <algorithm>
#include <system_error>

namespace tandrel {

ContentCheckQueue::ContentCheckQueue(std::string keyword, std::size_t workers, std::size_t window)
    : keyword_(std::move(keyword)), window_(std::max<std::size_t>(window, 1)) {
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Threads started before the failure keep running; with none at all, pop() does the checks
      // itself.
      break;  // fewer workers, or none: the caller's thread checks
    }
  }
}

ContentCheckQueue::~ContentCheckQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker cannot test the predicate and then sleep through the notify.
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

std::size_t ContentCheckQueue::default_workers() {
  // hardware_concurrency() may return 0, which the clamp raises to 2; 16 cores give 4.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
}

std::size_t ContentCheckQueue::size() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

void ContentCheckQueue::push(std::string path) {
  {
    std::lock_guard lock(mutex_);
    slots_.push_back(Slot{std::move(path)});
  }
  work_ready_.notify_one();
}

bool ContentCheckQueue::front_ready() const {
  std::lock_guard lock(mutex_);
  return !slots_.empty() && slots_.front().done;
}

bool ContentCheckQueue::pop() {
  std::unique_lock lock(mutex_);
  // Without workers, only a front slot not yet claimed is checked here; the wait below then
  // returns at once.
  if (workers_.empty() && next_claim_ == front_number_) {
    // No worker: check on this thread.
    ++next_claim_;
    Slot& slot = slots_.front();
    lock.unlock();
    const bool answer = check_content_match(slot.path, keyword_);
    lock.lock();
    slot.answer = answer;
    slot.done = true;
  }
  answer_ready_.wait(lock, [this] { return slots_.front().done; });
  const bool answer = slots_.front().answer;
  slots_.pop_front();
  ++front_number_;
  return answer;
}

std::size_t ContentCheckQueue::drop_unstarted() {
  std::lock_guard lock(mutex_);
  // Claims go in order from the front, so the started slots are the first ones: front 10, next
  // claim 13 and 5 slots keep 3 and drop 2.
  const std::size_t started = std::size_t(next_claim_ - front_number_);
  const std::size_t dropped = slots_.size() - started;
  slots_.resize(started);
  return dropped;
}

void ContentCheckQueue::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_ready_.wait(lock, [this] {
      return stopping_ || next_claim_ < front_number_ + slots_.size();
    });
    // Tested before the claim, so a stopping worker leaves unclaimed slots alone.
    if (stopping_) return;
    // Slots are only added at the back and removed at the front once answered, so this one
    // stays where it is while the lock is released.
    Slot& slot = slots_[std::size_t(next_claim_ - front_number_)];
    ++next_claim_;
    lock.unlock();
    const bool answer = check_content_match(slot.path, keyword_);
    lock.lock();
    slot.answer = answer;
    slot.done = true;
    // pop is the only waiter on `answer_ready_`, so waking one thread is enough.
    answer_ready_.notify_one();
  }
}

}  // namespace tandrel
