#include "search/status_reader.h"

#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace tandrel {
namespace {

// Deeper folders are looked up by their whole path: the descriptors stay few.
constexpr size_t MAX_OPEN_FOLDERS = 32;

}  // namespace

StatusReader::~StatusReader() { close_all(); }

void StatusReader::close_all() {
  for (const Open& open : chain_) close(open.fd);
  chain_.clear();
  folder_.clear();
}

// Opens `folder` one name at a time from the deepest folder it shares with the one open before.
// Each name is resolved as stat(2) resolves it in the whole path (links followed, ".." taken
// from the folder reached), so the outcome is the same.
bool StatusReader::open_folder(std::string_view folder) {
  while (!chain_.empty()) {
    const size_t end = chain_.back().end;
    const bool shared = end <= folder.size() && folder_.compare(0, end, folder, 0, end) == 0 &&
                        (end == folder.size() || folder[end] == '/');
    if (shared) break;
    close(chain_.back().fd);
    chain_.pop_back();
  }
  folder_.assign(folder);
  size_t pos;
  if (chain_.empty()) {
    if (folder[0] == '/') {
      const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) return false;
      chain_.push_back({0, root});
      pos = 1;
    } else {
      pos = 0;
    }
  } else {
    pos = chain_.back().end + 1;
  }
  while (pos < folder.size()) {
    size_t end = folder.find('/', pos);
    if (end == std::string_view::npos) end = folder.size();
    if (end > pos) {
      if (chain_.size() >= MAX_OPEN_FOLDERS) return false;
      const std::string name(folder.substr(pos, end - pos));
      const int base = chain_.empty() ? AT_FDCWD : chain_.back().fd;
      const int fd = openat(base, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return false;
      chain_.push_back({end, fd});
    }
    pos = end + 1;
  }
  return !chain_.empty() && chain_.back().end == folder.size();
}

bool StatusReader::read(const std::string& path, struct stat& status) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size() || path.size() >= PATH_MAX) {
    return stat(path.c_str(), &status) == 0;
  }
  std::string_view folder(path.data(), slash);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);  // "a//name"
  const bool ready = (!chain_.empty() && folder == folder_ && chain_.back().end == folder.size()) ||
                     open_folder(folder);
  if (!ready) {
    close_all();
    return stat(path.c_str(), &status) == 0;
  }
  return fstatat(chain_.back().fd, path.c_str() + slash + 1, &status, 0) == 0;
}

}  // namespace tandrel
