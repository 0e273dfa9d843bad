#pragma once
// The budgets every decode runs under. Memory: one budget for the whole process, shared by all
// decodes running at once (the export's sixteen workers, the gallery's four, the preview), so
// that their number cannot multiply what one decode may cost. Time: a limit on the processor
// time of the decoding thread. Any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tandrel {

class MemoryBudget final {
 public:
  explicit MemoryBudget(std::uint64_t total_bytes) : total_(total_bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Bytes held for one decode until it is destroyed. Owned by the decoding thread.
  class Reservation final {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation() { release(); }
    std::uint64_t bytes() const { return bytes_; }
    // Adds `more` bytes if they fit beside the other reservations now; never waits, so that a
    // thread holding bytes never waits for others who hold bytes too.
    bool try_grow(std::uint64_t more);
    void release();

   private:
    friend class MemoryBudget;
    Reservation(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until `bytes` fit beside the other reservations. Returns false at once, reserving
  // nothing, when `bytes` exceed the whole budget.
  bool reserve(std::uint64_t bytes, Reservation* reservation);

  std::uint64_t total() const { return total_; }
  std::uint64_t in_use() const;

 private:
  void give_back(std::uint64_t bytes);

  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t in_use_ = 0;
};

// The process-wide budget of every image decode (DECODE_MEMORY_BUDGET_MB).
MemoryBudget& decode_memory_budget();

// A decode that has used more processor time than this stops as a failure. Generous for any
// picture within the limits (the largest ones need about two seconds); it stops the files that
// make a decoder loop over little data, such as a progressive JPEG of hundreds of scans.
inline constexpr std::chrono::milliseconds DECODE_TIME_LIMIT{4000};

// The limit in force (tests shorten it). Any thread.
std::chrono::milliseconds decode_time_limit();
void set_decode_time_limit(std::chrono::milliseconds limit);

// The processor time of the calling thread since construction, against the limit in force then.
// Processor time rather than wall time: sixteen workers sharing two cores must not make a
// photograph fail. Used by the thread that made it.
class DecodeClock final {
 public:
  DecodeClock();
  bool expired() const;

 private:
  std::chrono::nanoseconds start_;
  std::chrono::nanoseconds limit_;
};

}  // namespace tandrel
