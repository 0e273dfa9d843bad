/*
 * Keeps the process-wide decode memory budget and the per-thread processor-time clock. A
 * Reservation holds bytes taken from a MemoryBudget under its mutex: reserve waits on a condition
 * variable until the bytes fit, try_grow never waits, and give_back, reached through release or
 * the destructor, subtracts and wakes every waiter. The time limit is an atomic read once when a
 * DecodeClock is built, so changing it affects only later clocks.
 */
#include "thumbs/decode_budget.h"

#include "thumbs/image_decode.h"

#include <atomic>
#include <ctime>
#include <utility>

namespace tandrel {
namespace {

std::atomic<long long> time_limit_ms{DECODE_TIME_LIMIT.count()};

std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    // Frees whatever this held before taking the other's bytes; the self check keeps a self-move
    // from giving back its own bytes.
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool MemoryBudget::Reservation::try_grow(std::uint64_t more) {
  if (!budget_) return false;
  std::lock_guard lock(budget_->mutex_);
  // in_use_ never exceeds total_, so this subtraction cannot wrap, and it avoids overflowing
  // in_use_ + more.
  if (more > budget_->total_ - budget_->in_use_) return false;
  budget_->in_use_ += more;
  bytes_ += more;
  return true;
}

void MemoryBudget::Reservation::release() {
  if (budget_) budget_->give_back(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

bool MemoryBudget::reserve(std::uint64_t bytes, Reservation* reservation) {
  // Giving back the caller's own bytes first means a thread asking again never waits for bytes it
  // holds itself.
  reservation->release();
  // Checked before waiting, since such a request could never fit and the wait would never end.
  if (bytes > total_) return false;
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return bytes <= total_ - in_use_; });
  in_use_ += bytes;
  *reservation = Reservation(this, bytes);
  return true;
}

std::uint64_t MemoryBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= bytes;
  }
  // All waiters are woken because requests of different sizes may now fit.
  freed_.notify_all();
}

MemoryBudget& decode_memory_budget() {
  // Built once on first call; the megabytes are shifted by 20 into bytes.
  static MemoryBudget budget(std::uint64_t(DECODE_MEMORY_BUDGET_MB) << 20);
  return budget;
}

std::chrono::milliseconds decode_time_limit() { return std::chrono::milliseconds(time_limit_ms.load()); }

void set_decode_time_limit(std::chrono::milliseconds limit) { time_limit_ms = limit.count(); }

DecodeClock::DecodeClock() : start_(thread_cpu_time()), limit_(decode_time_limit()) {}

bool DecodeClock::expired() const { return thread_cpu_time() - start_ > limit_; }

}  // namespace tandrel
