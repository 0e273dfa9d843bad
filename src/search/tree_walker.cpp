#include "search/tree_walker.h"

#include "core/system_error_text.h"
#include "search/directory_listing.h"
#include "search/find_process.h"
#include "search/folder_record.h"
#include "search/folder_record_file.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <ctime>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace tandrel {
namespace {

constexpr int FOLDER_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// A folder only looked at, and looked into by name: no read access is asked for.
constexpr int PATH_OPEN_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Lines about folders that failed for reasons other than permission; more are only counted.
constexpr size_t MAX_NOTICE_LINES = 20;

bool is_denial(int error) { return error == EACCES || error == EPERM; }

// A folder that vanished or was replaced by something else mid-walk: find reports it on its
// error output only, which the user never sees, so the walker stays quiet too.
bool is_vanishing(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// Opening runs out of descriptors only for a moment while other folders are still open: wait
// for them (up to about a second) before giving the folder up.
template <typename Open>
int open_retrying(Open open, const std::atomic<bool>& cancelled) {
  for (int attempt = 0;; ++attempt) {
    const int fd = open();
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if ((errno != EMFILE && errno != ENFILE) || attempt >= 200 || cancelled.load()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

size_t open_descriptor_count() {
  size_t count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder)) ++count;
    closedir(folder);
  }
  return count;  // with ".", ".." and the listing's own descriptor: a little high, never low
}

int64_t nanoseconds(const struct timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

int64_t now_ns() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

const std::shared_ptr<const DirectoryListing>& empty_listing() {
  static const auto empty = std::make_shared<const DirectoryListing>();
  return empty;
}

size_t env_threads() {
  const char* text = std::getenv("TANDREL_WALKER_THREADS");
  if (!text || !*text) return 16;
  const long value = std::strtol(text, nullptr, 10);
  return value < 0 ? 0 : value > 256 ? 256 : size_t(value);
}

}  // namespace

struct TreeWalker::Walk {
  // One folder of the tree. Created when its parent's listing is read; freed by the reader
  // once it has handed out everything below it. Fields other than those marked are fixed at
  // creation.
  struct Node {
    Node* parent = nullptr;
    std::string name;              // opened relative to the parent (the root: its whole text)
    std::string prefix;            // the folder's path followed by exactly what find puts before a name
    std::vector<uint32_t> order;   // positions from the root: comparing them compares find's order
    // Guarded by `mutex` until `listed` is set, then read by the reader only.
    enum class State { Pending, Reading, Listed } state = State::Pending;
    std::shared_ptr<const DirectoryListing> listing;  // never null once listed
    std::vector<std::unique_ptr<Node>> children;  // the listing's folders, in order
    size_t charge = 0;                            // bytes counted in `buffered`
    dev_t device = 0;                             // identity of the folder opened
    ino_t inode = 0;
    // What the last walk recorded for this folder (null: nothing); fixed at creation.
    std::shared_ptr<const FolderRecord> old;
    // Set with the listing: its times, and whether it can be recorded (complete) and trusted.
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    bool recordable = false;
    bool trusted = false;
    // The reader's: the records made for the sub-folders handed out so far, in order.
    std::vector<std::shared_ptr<const FolderRecord>> child_records;
    // Guarded by `mutex`: kept open while sub-folders still have to be opened from it.
    int fd = -1;
    size_t unopened_children = 0;

    std::string path() const {
      return parent ? prefix.substr(0, prefix.size() - 1) : name;
    }
  };
  struct InFindOrder {
    bool operator()(const Node* a, const Node* b) const { return a->order < b->order; }
  };

  Walk(const std::atomic<bool>* stop_flag, NoticeCallback notice_callback, WalkerLimits walker_limits)
      : stop(stop_flag), notices(std::move(notice_callback)), limits(walker_limits) {
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
      // Leave half of the free descriptors to the rest of the program. Each reader holds up to
      // two at a time (its folder and a reopened parent), and held folders take the rest: with
      // this many readers none of them waits for a descriptor the others keep taking first.
      const size_t in_use = open_descriptor_count();
      const size_t spare = files.rlim_cur > in_use ? (files.rlim_cur - in_use) / 2 : 0;
      const size_t readers = spare / 4;
      if (limits.threads > readers) limits.threads = readers;
      if (limits.max_held_descriptors > spare / 2) limits.max_held_descriptors = spare / 2;
    }
  }

  const std::atomic<bool>* const stop;
  const NoticeCallback notices;
  WalkerLimits limits;
  std::string root_text;
  bool sub_folders = true;
  bool root_is_file = false;
  std::unique_ptr<Node> root;

  std::mutex mutex;
  std::condition_variable work_ready;  // workers: a folder is pending, memory freed, or cancel
  std::condition_variable listed;      // the reader: a folder was listed
  std::set<Node*, InFindOrder> pending;
  std::atomic<bool> cancelled{false};
  size_t buffered = 0;
  size_t peak_buffered = 0;
  size_t held = 0;
  size_t peak_held = 0;
  int denied = 0;
  std::vector<std::string> notice_lines;
  size_t notices_sent = 0;
  size_t notices_dropped = 0;
  std::atomic<bool> have_notices{false};
  std::vector<std::thread> workers;
  size_t idle_workers = 0;     // guarded by `mutex`

  // Records of walks: on for a walk with sub-folders of a folder with a key.
  bool use_records = false;
  std::string record_key;
  bool had_record = false;
  std::shared_ptr<const FolderRecord> made_record;  // the reader's, once the walk is complete
  std::atomic<size_t> folders_read{0};     // listed by reading, with records on
  std::atomic<size_t> folders_reused{0};   // listed from the record
  std::atomic<size_t> folders_trusted{0};
  std::mutex devices_mutex;
  std::unordered_map<dev_t, bool> device_trusted;  // guarded by `devices_mutex`
  Node* awaited = nullptr;     // the folder the reader waits for; guarded by `mutex`

  bool stop_requested() const {
    return cancelled.load(std::memory_order_relaxed) ||
           (stop && stop->load(std::memory_order_relaxed));
  }

  // Under `mutex`.
  void record_failure(const std::string& path, int error, const char* what) {
    if (is_denial(error)) {
      ++denied;
    } else if (!is_vanishing(error)) {
      if (notices_sent + notice_lines.size() >= MAX_NOTICE_LINES) {
        ++notices_dropped;
      } else {
        notice_lines.push_back(std::string("⚠ ") + what + ": " + path + "（" + system_error_text(error) + "）");
        have_notices.store(true);
      }
    }
  }

  // Under `mutex`.
  void hold_or_close(Node* node, int fd) {
    if (node->unopened_children > 0 && held < limits.max_held_descriptors) {
      node->fd = fd;
      if (++held > peak_held) peak_held = held;
    } else {
      close(fd);
    }
  }

  // Under `mutex`: a sub-folder of `node` was opened (or failed to).
  void child_opened(Node* node) {
    if (--node->unopened_children == 0 && node->fd >= 0) {
      close(node->fd);
      node->fd = -1;
      --held;
    }
  }

  // A new descriptor of `folder`, opened from the nearest ancestor still open, or from the root
  // text; deeper than PATH_MAX it still only ever resolves one name at a time.
  int reopen(Node* folder) {
    std::vector<Node*> chain;
    int base = -1;
    {
      std::lock_guard lock(mutex);
      for (Node* node = folder; node; node = node->parent) {
        if (node->fd >= 0) {
          base = fcntl(node->fd, F_DUPFD_CLOEXEC, 3);
          if (base < 0) return -1;
          break;
        }
        chain.push_back(node);
      }
    }
    if (base < 0) {
      base = open_retrying([&] { return open(root_text.c_str(), FOLDER_OPEN_FLAGS & ~O_NOFOLLOW); },
                           cancelled);
      if (base < 0) return -1;
      chain.pop_back();  // the root itself
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const int next = open_retrying([&] { return openat(base, (*it)->name.c_str(), FOLDER_OPEN_FLAGS); },
                                     cancelled);
      const int saved = errno;
      close(base);
      if (next < 0) {
        errno = saved;
        return -1;
      }
      base = next;
    }
    return base;
  }

  // Opens `node` relative to `base` (its parent's descriptor, or -1 when the parent is no
  // longer open). `reopened` receives a descriptor of the parent opened here, for the caller to
  // keep or close.
  int open_folder(Node* node, int base, int& reopened) {
    reopened = -1;
    if (!node->parent) {
      // find looked at the root with lstat; a root given as a link with a trailing slash is
      // followed by the kernel, as it is for find.
      return open_retrying([&] { return open(root_text.c_str(), FOLDER_OPEN_FLAGS & ~O_NOFOLLOW); },
                           cancelled);
    }
    if (base < 0) {
      base = reopen(node->parent);
      if (base < 0) return -1;
      reopened = base;
    }
    return open_retrying([&] { return openat(base, node->name.c_str(), FOLDER_OPEN_FLAGS); }, cancelled);
  }

  // find looks at every folder it meets even when it will not go in, and reports one that a
  // folder without search permission hides.
  static void look_at_folders(int fd, const DirectoryListing& listing, ListingProblems& problems) {
    for (const auto& entry : listing.entries) {
      if (entry.kind != DirectoryListing::Kind::Folder) continue;
      struct stat status;
      if (fstatat(fd, listing.c_name(entry), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        problems.untyped_entries.emplace_back(std::string(listing.name(entry)), errno);
      }
    }
  }

  // Records the identity of the folder open as `fd` and tells whether an ancestor has the same:
  // ancestors' identities are set before their sub-folders exist, so no lock is needed.
  static bool inside_itself(Node* node, int fd, struct stat& status) {
    if (fstat(fd, &status) != 0) {
      status = {};
      return false;
    }
    node->device = status.st_dev;
    node->inode = status.st_ino;
    for (const Node* ancestor = node->parent; ancestor; ancestor = ancestor->parent) {
      if (ancestor->device == status.st_dev && ancestor->inode == status.st_ino) return true;
    }
    return false;
  }

  // Whether folder times on the file system of `device` may be believed (asked once per walk:
  // a device number may come back for another file system after an unmount).
  template <typename Ask>
  bool times_trusted(dev_t device, Ask ask) {
    {
      std::lock_guard lock(devices_mutex);
      if (auto it = device_trusted.find(device); it != device_trusted.end()) return it->second;
    }
    struct statfs info;
    const bool trusted = ask(info) == 0 && folder_times_are_trusted(long(info.f_type));
    std::lock_guard lock(devices_mutex);
    device_trusted.emplace(device, trusted);
    return trusted;
  }

  // True when `node` is still exactly what its record says (same folder, times unchanged, on a
  // file system that keeps them): its listing may then be given without reading it. Looked at
  // relative to its parent's descriptor (`base`, else one reopened into `reopened` for the
  // caller), one name at a time as the reads are. A folder with sub-folders is opened without
  // read access (O_PATH) into `path_fd`, for its sub-folders to be looked at from it in turn;
  // its identity and times come from that descriptor, so they are those of what is held.
  bool still_as_recorded(Node* node, int base, int& reopened, int& path_fd) {
    const FolderRecord& old = *node->old;
    struct stat status;
    if (!node->parent) {
      // The root is opened following a link, as find does for a root with a trailing slash.
      path_fd = open_retrying([&] { return open(root_text.c_str(), PATH_OPEN_FLAGS & ~O_NOFOLLOW); }, cancelled);
    } else {
      if (base < 0) {
        base = reopen(node->parent);
        if (base < 0) return false;
        reopened = base;
      }
      if (!old.children.empty()) {
        path_fd = open_retrying([&] { return openat(base, node->name.c_str(), PATH_OPEN_FLAGS); }, cancelled);
      } else if (fstatat(base, node->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
      }
    }
    auto give_up = [&] {
      if (path_fd >= 0) close(path_fd);
      path_fd = -1;
      return false;
    };
    if ((!node->parent || !old.children.empty()) && (path_fd < 0 || fstat(path_fd, &status) != 0)) return give_up();
    if (!S_ISDIR(status.st_mode)) return give_up();
    if (uint64_t(status.st_dev) != old.device || uint64_t(status.st_ino) != old.inode ||
        nanoseconds(status.st_mtim) != old.modified_ns || nanoseconds(status.st_ctim) != old.changed_ns) {
      return give_up();
    }
    for (const Node* ancestor = node->parent; ancestor; ancestor = ancestor->parent) {
      if (ancestor->device == status.st_dev && ancestor->inode == status.st_ino) return give_up();
    }
    const bool trusted = times_trusted(status.st_dev, [&](struct statfs& info) {
      if (path_fd >= 0) return fstatfs(path_fd, &info);
      const int fd = openat(base, node->name.c_str(), PATH_OPEN_FLAGS);
      if (fd < 0) return -1;
      struct stat again;
      const int result = fstat(fd, &again) == 0 && again.st_dev == status.st_dev ? fstatfs(fd, &info) : -1;
      close(fd);
      return result;
    });
    if (!trusted) return give_up();
    node->device = status.st_dev;
    node->inode = status.st_ino;
    node->modified_ns = old.modified_ns;
    node->changed_ns = old.changed_ns;
    node->recordable = true;
    node->trusted = true;
    return true;
  }

  // Takes `node` out of the pending ones for the calling thread. Under `mutex`.
  int claim(Node* node) {
    pending.erase(node);
    node->state = Node::State::Reading;
    // The parent stays open at least until this child is counted as opened, in publish().
    return node->parent ? node->parent->fd : -1;
  }

  // Notes what the record of a folder just read needs: it is recorded only when it was read
  // completely, and trusted next time only when its times were old enough when it was read.
  void note_for_record(Node* node, int fd, const struct stat& status, int64_t read_at,
                       const DirectoryListing& listing, const ListingProblems& problems) {
    folders_read.fetch_add(1, std::memory_order_relaxed);
    if (fd < 0 || problems.read_error || !problems.untyped_entries.empty() ||
        listing.entries.size() > MAX_RECORDED_ENTRIES || cancelled.load(std::memory_order_relaxed)) {
      return;
    }
    node->modified_ns = nanoseconds(status.st_mtim);
    node->changed_ns = nanoseconds(status.st_ctim);
    node->recordable = true;
    node->trusted = node->modified_ns < read_at - RECENT_CHANGE_NS && node->changed_ns < read_at - RECENT_CHANGE_NS &&
                    times_trusted(status.st_dev, [&](struct statfs& info) { return fstatfs(fd, &info); });
  }

  // The last walk's records of a folder's sub-folders: by position when the folder's listing
  // came from its record, by name when it was read again.
  class OldChildren {
   public:
    OldChildren(const Node* node, bool reused) : old_(node->old.get()), reused_(reused) {
      if (!old_ || reused_ || old_->children.empty()) return;
      size_t folder = 0;
      for (const auto& entry : old_->listing->entries) {
        if (entry.kind != DirectoryListing::Kind::Folder) continue;
        if (folder < old_->children.size() && old_->children[folder]) {
          by_name_.emplace(old_->listing->name(entry), &old_->children[folder]);
        }
        ++folder;
      }
    }
    std::shared_ptr<const FolderRecord> find(size_t position, const std::string& name) const {
      if (!old_) return nullptr;
      if (reused_) return position < old_->children.size() ? old_->children[position] : nullptr;
      const auto it = by_name_.find(name);
      return it == by_name_.end() ? nullptr : *it->second;
    }

   private:
    const FolderRecord* old_;
    bool reused_;
    std::unordered_map<std::string_view, const std::shared_ptr<const FolderRecord>*> by_name_;
  };

  // Lists a folder claimed with `lock` held; returns with `lock` held again and the listing
  // published. One lock round per folder: the pool is busiest on folders of a few entries.
  void read_folder(Node* node, int base, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    ListingProblems problems;
    std::shared_ptr<const DirectoryListing> listing = empty_listing();
    std::vector<std::unique_ptr<Node>> children;
    int open_error = 0;
    int memory_error = 0;
    int reopened = -1;
    int fd = -1;
    int path_fd = -1;
    const bool reused = use_records && node->old && node->old->trusted &&
                        still_as_recorded(node, base, reopened, path_fd);
    if (reused) folders_reused.fetch_add(1, std::memory_order_relaxed);
    const int64_t read_at = reused ? 0 : now_ns();
    struct stat status = {};
    if (!reused) {
      int parent_reopened = -1;
      fd = open_folder(node, reopened >= 0 ? reopened : base, parent_reopened);
      if (fd < 0) open_error = errno;
      if (parent_reopened >= 0) reopened = parent_reopened;
    }
    if (fd >= 0 && inside_itself(node, fd, status)) {
      // A folder mounted inside itself: find skips it (with a line on its error output that
      // the user never sees), and so does the walker instead of going round for ever.
      close(fd);
      fd = -1;
    }
    try {
      if (reused) {
        listing = node->old->listing;
      } else if (fd >= 0) {
        DirectoryListing read = read_listing(fd, problems, cancelled);
        // Kept with the record for as long as the program runs: no room to spare.
        if (use_records) read.names.shrink_to_fit();
        listing = std::make_shared<const DirectoryListing>(std::move(read));
      }
      if (!sub_folders && fd >= 0) look_at_folders(fd, *listing, problems);
      if (use_records && !reused) note_for_record(node, fd, status, read_at, *listing, problems);
      if (sub_folders) {
        const OldChildren old_children(node, reused);
        uint32_t position = 0;
        size_t folder = 0;
        for (const auto& entry : listing->entries) {
          ++position;
          if (entry.kind != DirectoryListing::Kind::Folder) continue;
          auto child = std::make_unique<Node>();
          child->parent = node;
          child->name.assign(listing->name(entry));
          child->old = old_children.find(folder++, child->name);
          child->prefix.reserve(node->prefix.size() + entry.length + 1);
          child->prefix.append(node->prefix).append(child->name).push_back('/');
          child->order.reserve(node->order.size() + 1);
          child->order = node->order;
          child->order.push_back(position);
          children.push_back(std::move(child));
        }
      }
    } catch (const std::bad_alloc&) {
      listing = empty_listing();
      children.clear();
      memory_error = ENOMEM;
      node->recordable = false;
    }
    // A listing from the record costs nothing more while it is handed out.
    size_t charge = (reused ? 0 : listing->bytes()) + children.capacity() * sizeof(void*);
    for (const auto& child : children) {
      charge += sizeof(Node) + child->name.capacity() + child->prefix.capacity() +
                child->order.capacity() * sizeof(uint32_t);
    }

    lock.lock();
    if (Node* parent = node->parent) {
      if (reopened >= 0) {
        // Siblings still to come open from it too, when the budget allows.
        if (parent->fd < 0 && parent->unopened_children > 1 && held < limits.max_held_descriptors) {
          parent->fd = reopened;
          if (++held > peak_held) peak_held = held;
        } else {
          close(reopened);
        }
      }
      child_opened(parent);
    }
    const std::string path = node->path();
    if (open_error) record_failure(path, open_error, "フォルダを開けませんでした");
    if (problems.read_error) {
      record_failure(path, problems.read_error, "フォルダの一覧を途中までしか読めませんでした");
    }
    if (memory_error) record_failure(path, memory_error, "フォルダの一覧を読めませんでした");
    for (const auto& [name, error] : problems.untyped_entries) {
      record_failure(node->prefix + name, error, "調べられなかった項目");
    }
    node->listing = std::move(listing);
    node->children = std::move(children);
    if (use_records) node->child_records.reserve(node->children.size());
    node->unopened_children = node->children.size();
    node->charge = charge;
    buffered += charge;
    if (buffered > peak_buffered) peak_buffered = buffered;
    if (fd >= 0) hold_or_close(node, fd);
    if (path_fd >= 0) hold_or_close(node, path_fd);
    node->state = Node::State::Listed;
    for (const auto& child : node->children) pending.insert(child.get());
    if (awaited == node) listed.notify_one();
    // The calling thread goes on with one of the new folders itself; wake idle readers only
    // for the others.
    const size_t others = node->children.empty() ? 0 : node->children.size() - 1;
    for (size_t i = 0; i < others && i < idle_workers; ++i) work_ready.notify_one();
  }

  void work() {
    std::unique_lock lock(mutex);
    while (true) {
      ++idle_workers;
      work_ready.wait(lock, [&] {
        return cancelled.load() || (!pending.empty() && buffered < limits.max_buffered_bytes);
      });
      --idle_workers;
      if (cancelled.load()) return;
      Node* node = *pending.begin();
      read_folder(node, claim(node), lock);
    }
  }

  bool has_pending() {
    std::lock_guard lock(mutex);
    return !pending.empty();
  }

  // Waits until `node` is listed, listing it here when no worker has taken it yet. False when
  // a stop was asked for meanwhile.
  bool wait_listed(Node* node) {
    if (stop_requested()) return false;
    std::unique_lock lock(mutex);
    while (node->state != Node::State::Listed) {
      if (stop_requested()) return false;
      if (node->state == Node::State::Pending) {
        read_folder(node, claim(node), lock);
        continue;
      }
      // Polls the stop flag too: nobody signals it.
      awaited = node;
      listed.wait_for(lock, std::chrono::milliseconds(10));
      awaited = nullptr;
    }
    return true;
  }

  // The reader is done with `node` and everything below it.
  void release(Node* node) {
    bool freed_room;
    {
      std::lock_guard lock(mutex);
      freed_room = buffered >= limits.max_buffered_bytes;
      buffered -= node->charge;
      node->charge = 0;
      freed_room = freed_room && buffered < limits.max_buffered_bytes;
      if (node->fd >= 0) {
        close(node->fd);
        node->fd = -1;
        --held;
      }
    }
    node->listing.reset();
    if (freed_room) work_ready.notify_all();
  }

  void pass_notices() {
    if (!have_notices.load(std::memory_order_relaxed)) return;
    std::vector<std::string> lines;
    {
      std::lock_guard lock(mutex);
      lines.swap(notice_lines);
      notices_sent += lines.size();
      have_notices.store(false);
    }
    if (notices) {
      for (const auto& line : lines) notices(line);
    }
  }

  void read_paths(const PathCallback& on_path) {
    walk_tree(on_path);
    pass_notices();
    std::lock_guard lock(mutex);
    if (notices_dropped > 0 && notices) {
      notices("⚠ ほかにも読めなかったフォルダ: " + std::to_string(notices_dropped) + "件");
      notices_dropped = 0;
    }
  }

  void walk_tree(const PathCallback& on_path) {
    if (root_is_file) {
      on_path(root_text);
      return;
    }
    if (!root) return;
    {
      std::lock_guard lock(mutex);
      pending.insert(root.get());
    }

    struct Frame {
      Node* node;
      size_t entry = 0;
      size_t child = 0;
    };
    std::vector<Frame> frames;
    std::string path;
    // The reader lists the search folder itself; the pool starts only when folders wait below
    // it, so a folder without sub-folders costs no thread (a script's search of a small folder
    // pays for no start-up it does not use).
    if (!wait_listed(root.get())) return;
    if (sub_folders && has_pending()) {
      for (size_t i = 0; i < limits.threads; ++i) workers.emplace_back([this] { work(); });
    }
    frames.push_back({root.get()});
    while (!frames.empty()) {
      pass_notices();
      Frame& frame = frames.back();
      Node* node = frame.node;
      const auto& entries = node->listing->entries;
      path = node->prefix;
      const size_t prefix_size = path.size();
      bool descended = false;
      while (frame.entry < entries.size()) {
        const auto& entry = entries[frame.entry++];
        if (entry.kind == DirectoryListing::Kind::File) {
          path.resize(prefix_size);
          path.append(node->listing->name(entry));
          if (!on_path(path)) return;
        } else if (sub_folders) {
          Node* child = node->children[frame.child++].get();
          if (!wait_listed(child)) return;
          frames.push_back({child});
          descended = true;
          break;
        }
      }
      if (descended) continue;
      if (use_records) {
        std::shared_ptr<const FolderRecord> made = make_record(node);
        if (frames.size() > 1) {
          frames[frames.size() - 2].node->child_records.push_back(std::move(made));
        } else {
          made_record = std::move(made);
        }
      }
      release(node);
      frames.pop_back();
      if (!frames.empty()) frames.back().node->children[frames.back().child - 1].reset();
    }
  }

  // The record of a folder the reader has handed out completely, with those of its sub-folders.
  std::shared_ptr<const FolderRecord> make_record(Node* node) {
    if (!node->recordable) return nullptr;
    // A folder given from its record, with all of its sub-folders' records unchanged too, keeps
    // the record it had: nothing is allocated for the parts of a tree that did not change.
    if (node->old && node->listing == node->old->listing && node->child_records == node->old->children) {
      if (node->old->trusted) folders_trusted.fetch_add(1, std::memory_order_relaxed);
      return node->old;
    }
    auto record = std::make_shared<FolderRecord>();
    record->device = node->device;
    record->inode = node->inode;
    record->modified_ns = node->modified_ns;
    record->changed_ns = node->changed_ns;
    record->trusted = node->trusted;
    record->listing = node->listing;
    record->children = std::move(node->child_records);
    if (record->trusted) folders_trusted.fetch_add(1, std::memory_order_relaxed);
    return record;
  }

  // Keeps the record of a complete walk for the next search, in memory and on disk; rewrites
  // the file (on the writer's thread, after the search) only when a folder had to be read.
  void keep_record() {
    std::shared_ptr<const FolderRecord> record = std::move(made_record);
    if (!use_records || !record) return;
    if (folders_trusted.load() == 0) {
      // Nothing in it could be given without reading next time.
      keep_folder_record(record_key, nullptr);
      return;
    }
    keep_folder_record(record_key, record);
    if (had_record && folders_read.load() == 0) {
      touch_folder_record(record_key);
    } else {
      save_folder_record_soon(record_key, std::move(record));
    }
  }

  void cancel_and_join() {
    {
      std::lock_guard lock(mutex);
      cancelled.store(true);
    }
    work_ready.notify_all();
    listed.notify_all();
    for (auto& worker : workers) worker.join();
    workers.clear();
  }

  // Frees what is left of the tree without recursing through its depth, closing descriptors.
  void dismantle() {
    std::vector<std::unique_ptr<Node>> left;
    if (root) left.push_back(std::move(root));
    while (!left.empty()) {
      std::unique_ptr<Node> node = std::move(left.back());
      left.pop_back();
      if (node->fd >= 0) close(node->fd);
      for (auto& child : node->children) {
        if (child) left.push_back(std::move(child));
      }
    }
    pending.clear();
    held = 0;
    buffered = 0;
  }
};

WalkerLimits TreeWalker::default_limits() {
  WalkerLimits limits;
  limits.threads = env_threads();
  return limits;
}

TreeWalker::TreeWalker(const std::atomic<bool>* stop, NoticeCallback notices, WalkerLimits limits)
    : walk_(std::make_unique<Walk>(stop, std::move(notices), limits)) {}

TreeWalker::~TreeWalker() { finish(); }

bool TreeWalker::start(const std::string& folder, bool sub_folders, std::string&) {
  Walk& walk = *walk_;
  walk.root_text = find_operand_for(folder);
  walk.sub_folders = sub_folders;
  // find looks at a starting point without following a link, unless a trailing slash makes the
  // kernel follow it.
  struct stat status;
  if (lstat(walk.root_text.c_str(), &status) != 0) {
    // The engine tells the user about a start folder it cannot look at, whichever source runs;
    // a denial is counted here, as find counts it.
    if (is_denial(errno)) {
      std::lock_guard lock(walk.mutex);
      ++walk.denied;
    }
    return true;
  }
  if (S_ISREG(status.st_mode)) {
    walk.root_is_file = true;
  } else if (S_ISDIR(status.st_mode)) {
    walk.root = std::make_unique<Walk::Node>();
    walk.root->name = walk.root_text;
    walk.root->prefix = walk.root_text;
    if (walk.root->prefix.back() != '/') walk.root->prefix.push_back('/');
    // Test seams that change or fail reads must see every folder read.
    if (sub_folders && !listing_hooks_installed()) {
      walk.record_key = record_key_for(walk.root_text);
      walk.use_records = !walk.record_key.empty() && folder_records_switched_on();
    }
    if (walk.use_records) {
      walk.root->old = recorded_folder(walk.record_key);
      if (!walk.root->old) walk.root->old = load_folder_record(walk.record_key);
      walk.had_record = walk.root->old != nullptr;
    }
  }
  return true;
}

void TreeWalker::read_paths(const PathCallback& on_path) { walk_->read_paths(on_path); }

void TreeWalker::request_stop() {
  walk_->cancelled.store(true);
  walk_->work_ready.notify_all();
  walk_->listed.notify_all();
}

int TreeWalker::finish() {
  Walk& walk = *walk_;
  walk.cancel_and_join();
  walk.keep_record();
  walk.dismantle();
  return walk.denied;
}

size_t TreeWalker::peak_buffered_bytes() const {
  std::lock_guard lock(walk_->mutex);
  return walk_->peak_buffered;
}

size_t TreeWalker::peak_held_descriptors() const {
  std::lock_guard lock(walk_->mutex);
  return walk_->peak_held;
}

size_t TreeWalker::folders_from_record() const { return walk_->folders_reused.load(); }
size_t TreeWalker::folders_read_for_record() const { return walk_->folders_read.load(); }

}  // namespace tandrel
