#pragma once
// Where a folder search's candidate paths come from: the walker inside this process, or a
// `find` child. Owned and driven by one thread (the engine's).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tandrel {

using PathCallback = std::function<bool(std::string_view path)>;
using NoticeCallback = std::function<void(const std::string& utf8_line)>;

class PathSource {
 public:
  virtual ~PathSource() = default;

  // Gets ready to list the regular files under `folder` (only those directly inside it when
  // `sub_folders` is false). False, with `error` set, when the source cannot run at all.
  virtual bool start(const std::string& folder, bool sub_folders, std::string& error) = 0;

  // Calls `on_path` for each path in find's order until the listing ends or `on_path` returns
  // false. Throws whatever `on_path` throws.
  virtual void read_paths(const PathCallback& on_path) = 0;

  virtual void request_stop() = 0;

  // Ends all work of the source; returns how many folders or files could not be entered or
  // read for lack of permission. Safe to call more than once.
  virtual int finish() = 0;
};

// The `find` child when TANDREL_WALKER=find, when a test named another find program, or on
// macOS; the walker otherwise. `stop` is polled while the walker waits for a folder; `notices`
// gets the lines about folders that failed in other ways, on the caller's thread.
std::unique_ptr<PathSource> make_path_source(const std::atomic<bool>* stop, NoticeCallback notices);

// True when the `find` child is the source (see make_path_source).
bool find_is_the_path_source();

}  // namespace tandrel
