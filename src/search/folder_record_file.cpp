#include "search/folder_record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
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

std::shared_ptr<const FolderRecord> read_file(const std::string& path, const std::string& key) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::string bytes;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
      (status.st_mode & 022) == 0 && uint64_t(status.st_size) <= FOLDER_RECORDS_DISK_BUDGET) {
    bytes.resize(size_t(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    bytes.resize(done);
  }
  close(fd);
  if (bytes.empty()) return nullptr;
  return decode_folder_record(bytes, key, current_record_owner());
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

}  // namespace

std::string folder_record_directory() {
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return {};
  }
  mkdir(cache.c_str(), 0700);
  const std::string ours = cache + "/tandrel";
  const std::string records = ours + "/folder-records";
  if (!private_folder(ours) || !private_folder(records)) return {};
  return records;
}

std::shared_ptr<const FolderRecord> load_folder_record(const std::string& key) {
  if (key.empty()) return nullptr;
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

namespace {

// A temporary file beside `path`, renamed over it once complete: a reader never sees half a
// record, and a killed program leaves at most a temporary file, which keep_within removes once it
// is old. Without Qt, so that tandrel-cli links none.
bool write_whole_file(const std::string& path, std::string_view bytes) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = true;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool save_folder_record(const std::string& key, const FolderRecord& record, uint64_t budget) {
  if (key.empty()) return false;
  const std::string folder = folder_record_directory();
  if (folder.empty()) return false;
  const std::string bytes = encode_folder_record(key, current_record_owner(), record);
  if (bytes.size() > budget) return false;
  const std::string path = folder + "/" + file_name_for(key);
  // The writer follows a link; in our private folder only something else than us put one.
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && (!S_ISREG(status.st_mode) || status.st_uid != geteuid())) {
    unlink(path.c_str());
  }
  if (!write_whole_file(path, bytes)) return false;
  chmod(path.c_str(), 0600);
  keep_within(folder, budget, path);
  return true;
}

void touch_folder_record(const std::string& key) {
  if (key.empty()) return;
  const std::string folder = folder_record_directory();
  if (folder.empty()) return;
  utimensat(AT_FDCWD, (folder + "/" + file_name_for(key)).c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

}  // namespace tandrel
