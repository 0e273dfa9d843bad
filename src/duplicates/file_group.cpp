/*
 * Turns lstat results into FileState identities and measures groups by their distinct inodes, so
 * that hard links of one stored file count once, both in the space a group wastes and in the order
 * of the group list.
 */
#include "duplicates/file_group.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace tandrel {
namespace {

// Seconds and nanoseconds merged into one count: 3 s and 5 ns give 3'000'000'005.
std::int64_t nanoseconds(const timespec& time) {
  return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileState file_state_of(const struct stat& status) {
  return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::uint64_t(status.st_size),
          nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

std::optional<FileState> current_file_state(const std::string& path) {
  struct stat status {};
  // A failed lstat and anything but a regular file both give nothing; a symbolic link is one of
  // the latter, since lstat does not follow it.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return file_state_of(status);
}

std::size_t FileGroup::stored_files() const {
  std::set<std::pair<std::uint64_t, std::uint64_t>> inodes;
  for (const GroupMember& member : members)
    inodes.emplace(member.identity.device, member.identity.inode);
  return inodes.size();
}

std::uint64_t FileGroup::wasted_bytes() const {
  const std::size_t stored = stored_files();
  // The front member's size stands for the whole group, so members are taken to share one size:
  // four names over three inodes of 10 bytes give 10 * 2 = 20.
  if (stored < 2 || members.empty()) return 0;
  return members.front().identity.size * (stored - 1);
}

void sort_groups_by_waste(std::vector<FileGroup>& groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const FileGroup& a, const FileGroup& b) {
    const std::uint64_t waste_a = a.wasted_bytes(), waste_b = b.wasted_bytes();
    if (waste_a != waste_b) return waste_a > waste_b;
    const std::uint64_t size_a = a.members.empty() ? 0 : a.members.front().identity.size;
    const std::uint64_t size_b = b.members.empty() ? 0 : b.members.front().identity.size;
    if (size_a != size_b) return size_a > size_b;
    // Groups with members sort ahead of empty ones.
    if (a.members.empty() || b.members.empty()) return b.members.empty() && !a.members.empty();
    return a.members.front().path < b.members.front().path;
  });
}

}  // namespace tandrel
