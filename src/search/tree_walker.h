#pragma once
// The in-process walker: lists the regular files under a folder in exactly the order in which
// `find FOLDER -type f` prints them (depth first, pre-order, each folder's entries in fts's
// order), never following symbolic links and crossing mount points. A pool of threads reads the
// folders that come next ahead of the reader, within a memory and descriptor budget.
// Driven by one thread (the engine's), which lists the search folder itself; the pool starts once
// that folder has sub-folders and lives until finish().

#include "search/path_source.h"

#include <cstddef>
#include <memory>

namespace tandrel {

struct WalkerLimits {
  size_t threads = 16;                      // folders read at the same time
  size_t max_buffered_bytes = 64u << 20;    // listings read ahead but not yet handed out
  size_t max_held_descriptors = 256;        // folders kept open for their sub-folders
};

class TreeWalker final : public PathSource {
 public:
  TreeWalker(const std::atomic<bool>* stop, NoticeCallback notices,
             WalkerLimits limits = default_limits());
  ~TreeWalker() override;

  bool start(const std::string& folder, bool sub_folders, std::string& error) override;
  void read_paths(const PathCallback& on_path) override;
  void request_stop() override;
  int finish() override;

  // 16 threads, or TANDREL_WALKER_THREADS when set (for measurements).
  static WalkerLimits default_limits();

  // Highest read-ahead memory and held descriptors seen so far; for tests.
  size_t peak_buffered_bytes() const;
  size_t peak_held_descriptors() const;

  // Folders whose listing came from the record of an earlier walk, and folders read, with
  // records in use; for tests and measurements.
  size_t folders_from_record() const;
  size_t folders_read_for_record() const;

 private:
  struct Walk;
  std::unique_ptr<Walk> walk_;
};

}  // namespace tandrel
