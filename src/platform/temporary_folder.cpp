/*
 * Keeps a process-wide list of created temporary folders under one mutex. The constructor creates
 * a folder with mkdtemp and lists it, and the destructor unlists and removes it.
 * remove_all_temporary_folders removes every listed folder and sets a flag so later constructors
 * create nothing. A folder removed at shut-down is no longer listed, so its owner's destructor
 * leaves it alone.
 */
#include "platform/temporary_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

struct FolderRegistry {
  std::mutex mutex;
  std::vector<std::string> folders;
  bool ending = false;
};

// Never destroyed: an interrupt may need it while static objects are being torn down.
FolderRegistry& registry() {
  static FolderRegistry* instance = new FolderRegistry;
  return *instance;
}

bool usable_folder(const std::string& path) {
  // Rejects relative paths and paths made only of slashes, such as "//", so the root folder is
  // never chosen.
  if (path.empty() || path.front() != '/' || path.find_first_not_of('/') == std::string::npos)
    return false;
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // does not follow symbolic links inside
}

}  // namespace

std::string temporary_location() {
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && usable_folder(tmpdir)) {
    std::string path(tmpdir);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  for (const char* fallback : {"/tmp", "/var/tmp"}) {
    if (usable_folder(fallback)) return fallback;
  }
  return {};
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  const std::string location = temporary_location();
  if (location.empty()) return;
  std::string pattern = location + "/" + prefix + "XXXXXX";
  // Created and listed under one lock, so that remove_all_temporary_folders() never misses it.
  std::lock_guard lock(registry().mutex);
  if (registry().ending) return;
  // mkdtemp replaces the six X characters in place and creates the folder with mode 0700. On
  // failure path_ stays empty and valid() is false.
  if (!mkdtemp(pattern.data())) return;
  path_ = pattern;
  registry().folders.push_back(path_);
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::lock_guard lock(registry().mutex);
  auto& folders = registry().folders;
  const auto it = std::find(folders.begin(), folders.end(), path_);
  if (it == folders.end()) return;  // already removed at shut-down
  folders.erase(it);
  remove_tree(path_);
}

void remove_all_temporary_folders() {
  std::lock_guard lock(registry().mutex);
  registry().ending = true;
  for (const auto& folder : registry().folders) remove_tree(folder);
  registry().folders.clear();
}

}  // namespace tandrel
