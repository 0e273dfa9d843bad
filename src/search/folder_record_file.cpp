#include "search/folder_record_file.h"
#include "platform/user_cache_folder.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

constexpr const char* SUFFIX = ".rec";
// A leftover of a write that never finished (the program was killed) is removed after this long.
constexpr time_t LEFTOVER_SECONDS = 3600;

// A folder we made for ourselves: ours, not a link, and nobody else may write into it.
bool private_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 022) == 0;
}

std::string file_name_for(const std::string& key) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : key) hash = (hash ^ uint8_t(c)) * 0x100000001B3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text) + SUFFIX;
}

// A block of `size` bytes whose pages are all made at once, not one fault at a time as a
// record's names are first written: on a large record the faults cost more than the reading.
std::shared_ptr<char> populated_block(size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  return std::shared_ptr<char>(static_cast<char*>(block), [size](char* mapped) { munmap(mapped, size); });
}

// Read into memory of our own, not mapped from the file: a file cut short while it is mapped
// would end the program on the next access.
std::shared_ptr<const FolderRecord> read_file(const std::string& path, const std::string& key) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::shared_ptr<char> block;
  size_t size = 0;
  size_t done = 0;
  std::optional<FolderRecordChecksum> sum;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
      (status.st_mode & 022) == 0 && status.st_size > 8 && uint64_t(status.st_size) <= FOLDER_RECORDS_DISK_BUDGET) {
    size = size_t(status.st_size);
    block = populated_block(size);
    sum.emplace(size - 8);
    // In pieces that stay in the processor's cache while they are summed.
    constexpr size_t PIECE = 256 * 1024;
    while (block && done < size) {
      const ssize_t n = read(fd, block.get() + done, std::min(PIECE, size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
      sum->advance(block.get(), done);
    }
  }
  close(fd);
  if (!block || done == 0) return nullptr;
  // A file that changed its length while it was read is summed again, whole, by the decoder.
  const uint64_t summed = done == size ? sum->finish(block.get()) : 0;
  return decode_folder_record(block, std::string_view(block.get(), done), key, current_record_owner(),
                              done == size ? &summed : nullptr);
}

void keep_within(const std::string& folder, uint64_t budget, const std::string& just_written) {
  struct File {
    std::string path;
    uint64_t bytes;
    time_t used;
  };
  std::vector<File> files;
  uint64_t total = 0;
  const time_t now = std::time(nullptr);
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const bool record = name.size() > 4 && name.compare(name.size() - 4, 4, SUFFIX) == 0;
    if (!record) {
      if (status.st_mtime + LEFTOVER_SECONDS < now) unlink(path.c_str());
      continue;
    }
    total += uint64_t(status.st_size);
    if (path != just_written) files.push_back({path, uint64_t(status.st_size), status.st_mtime});
  }
  closedir(listing);
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.used < b.used; });
  for (const File& file : files) {
    if (total <= budget) break;
    if (unlink(file.path.c_str()) == 0) total -= file.bytes;
  }
}

// Writes `bytes` as the file at `path` (in our private folder) by renaming a whole new file
// over it: a reader finds the old file or the new one. Not synced to the disk: after a crash of
// the machine a file may come back empty or damaged, which its checksum tells, and it is then
// ignored and rewritten; the walk it would have saved is only a walk again.
bool write_whole_file(const std::string& path, std::string_view bytes) {
  std::string temporary = path + ".XXXXXX";  // no ".rec": a leftover is removed after a while
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool written = done == bytes.size() && fchmod(fd, 0600) == 0;
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool save_into(const std::string& folder, const std::string& key, const FolderRecord& record, uint64_t budget);

// One thread that writes the records handed to it, in order, after the searches that made them
// have ended: a search never waits for its record to reach the disk. A later record of the same
// key replaces one not yet written. Joined when the program ends, so a record handed over is
// written before the process exits normally.
class RecordWriter {
 public:
  ~RecordWriter() {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // `folder`: where the record goes, found by the caller (the environment is read on the
  // caller's thread only: another thread may be changing it).
  void add(const std::string& folder, const std::string& key, std::shared_ptr<const FolderRecord> record) {
    {
      std::lock_guard lock(mutex_);
      bool replaced = false;
      for (auto& waiting : queue_) {
        if (waiting.key == key && waiting.folder == folder) {
          waiting.record = std::move(record);
          replaced = true;
          break;
        }
      }
      if (!replaced) queue_.push_back({folder, key, std::move(record)});
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
  }

  void wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return quitting_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Waiting next = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      lock.unlock();
      save_into(next.folder, next.key, *next.record, FOLDER_RECORDS_DISK_BUDGET);
      next.record.reset();
      lock.lock();
      writing_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  struct Waiting {
    std::string folder;
    std::string key;
    std::shared_ptr<const FolderRecord> record;
  };
  std::deque<Waiting> queue_;
  bool writing_ = false;
  bool quitting_ = false;
  std::thread thread_;
};

RecordWriter& writer() {
  static RecordWriter instance;
  return instance;
}

}  // namespace

std::string folder_record_directory() {
  const std::string cache = user_cache_folder();
  if (cache.empty()) return {};
  mkdir(cache.c_str(), 0700);
  const std::string ours = cache + "/tandrel";
  const std::string records = ours + "/folder-records";
  if (!private_folder(ours) || !private_folder(records)) return {};
  return records;
}

std::shared_ptr<const FolderRecord> load_folder_record(const std::string& key) {
  if (key.empty()) return nullptr;
  wait_for_folder_record_writes();
  const std::string folder = folder_record_directory();
  if (folder.empty()) return nullptr;
  // The folder's own file first, then those of the folders around it, nearest first.
  std::string outer = key;
  while (true) {
    if (auto record = read_file(folder + "/" + file_name_for(outer), outer)) {
      keep_folder_record(outer, std::move(record));
      if (auto found = recorded_folder(key)) return found;
    }
    if (outer == "/") return nullptr;
    const size_t slash = outer.rfind('/');
    outer = slash == 0 ? "/" : outer.substr(0, slash);
  }
}

bool save_folder_record(const std::string& key, const FolderRecord& record, uint64_t budget) {
  return save_into(folder_record_directory(), key, record, budget);
}

namespace {

bool save_into(const std::string& folder, const std::string& key, const FolderRecord& record, uint64_t budget) {
  if (key.empty() || folder.empty()) return false;
  const RecordOwner owner = current_record_owner();
  const size_t size = encoded_folder_record_size(key, owner, record);
  if (size > budget) return false;
  const std::shared_ptr<char> block = populated_block(size);
  if (!block) return false;
  encode_folder_record_into(block.get(), size, key, owner, record);
  const std::string path = folder + "/" + file_name_for(key);
  if (!write_whole_file(path, std::string_view(block.get(), size))) return false;
  keep_within(folder, budget, path);
  return true;
}

}  // namespace

void save_folder_record_soon(const std::string& key, std::shared_ptr<const FolderRecord> record) {
  if (key.empty() || !record) return;
  const std::string folder = folder_record_directory();
  if (folder.empty()) return;
  writer().add(folder, key, std::move(record));
}

void wait_for_folder_record_writes() { writer().wait_idle(); }

void touch_folder_record(const std::string& key) {
  if (key.empty()) return;
  const std::string folder = folder_record_directory();
  if (folder.empty()) return;
  utimensat(AT_FDCWD, (folder + "/" + file_name_for(key)).c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

}  // namespace tandrel
