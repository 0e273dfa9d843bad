#pragma once
// Builds the info records ("{ctime},{mtime},{size},{path}") of a list file being loaded, on a
// second thread for a large file: making a million strings is mostly page faults, which then
// fall on two cores while the loading thread reads the CSV and the paths. The record texts are
// views into the loader's buffer, which must outlive finish(). Widget-free; one loading thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tandrel {

class InfoRecordBuilder final {
 public:
  struct Fields {
    std::string_view ctime, mtime, size, path;
  };

  // `out` receives the records in the order add() gives them; nothing else may touch it until
  // finish() returns. With `threaded` false every record is built at once on the caller's thread.
  InfoRecordBuilder(std::vector<std::string>& out, bool threaded);
  // Stops the thread without building what is left (a refused file keeps nothing).
  ~InfoRecordBuilder();
  InfoRecordBuilder(const InfoRecordBuilder&) = delete;
  InfoRecordBuilder& operator=(const InfoRecordBuilder&) = delete;

  void add(const Fields& fields);
  // Waits until every record is built; rethrows a failure of the thread (std::bad_alloc).
  void finish();

 private:
  static constexpr std::size_t BATCH = 4096;

  static void build(std::vector<std::string>& out, const Fields& fields);
  void hand_over();
  void run();
  void stop();

  std::vector<std::string>& out_;
  std::vector<Fields> batch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Fields>> queue_;  // guarded by mutex_
  std::vector<std::vector<Fields>> spare_;  // emptied batches for reuse; guarded by mutex_
  bool closing_ = false;   // guarded by mutex_: no batch follows
  bool abandon_ = false;   // guarded by mutex_: drop what is queued
  std::exception_ptr failure_;  // written by the thread before it ends
  std::thread thread_;
};

}  // namespace tandrel
