/*
 * Builds each record by joining four fields with commas, either at once or on a worker fed batches
 * of 4096. The caller fills batch_ without a lock. hand_over queues it under the mutex and takes
 * an emptied vector back from spare_, so batch storage is reused. finish queues the last partial
 * batch, sets closing_ and joins. The destructor also sets abandon_, so the worker stops without
 * building more.
 */
#include "results/info_record_builder.h"

#include <utility>

namespace tandrel {

InfoRecordBuilder::InfoRecordBuilder(std::vector<std::string>& out, bool threaded) : out_(out) {
  if (!threaded) return;
  batch_.reserve(BATCH);
  thread_ = std::thread([this] { run(); });
}

InfoRecordBuilder::~InfoRecordBuilder() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    abandon_ = true;
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void InfoRecordBuilder::build(std::vector<std::string>& out, const Fields& fields) {
  std::string& info = out.emplace_back();
  // Reserved to the exact length, the 3 being the commas. For example, ctime "1", mtime "2", size
  // "30" and path "/a" give the 9 bytes "1,2,30,/a".
  info.reserve(fields.ctime.size() + fields.mtime.size() + fields.size.size() + 3 +
               fields.path.size());
  info.append(fields.ctime).append(",").append(fields.mtime).append(",").append(fields.size);
  info.append(",").append(fields.path);
}

void InfoRecordBuilder::add(const Fields& fields) {
  if (!thread_.joinable()) {
    build(out_, fields);
    return;
  }
  batch_.push_back(fields);
  if (batch_.size() >= BATCH) hand_over();
}

void InfoRecordBuilder::hand_over() {
  std::vector<Fields> next;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(batch_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_one();
  batch_ = std::move(next);
  batch_.reserve(BATCH);
}

void InfoRecordBuilder::finish() {
  if (!thread_.joinable()) return;
  if (!batch_.empty()) hand_over();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
}

void InfoRecordBuilder::run() {
  try {
    for (;;) {
      std::vector<Fields> work;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
        // With closing_ alone the worker returns only once the queue is empty, so every queued
        // batch is built before finish returns.
        if (abandon_ || queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      for (const Fields& fields : work) build(out_, fields);
      work.clear();
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(work));
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
}

}  // namespace tandrel
