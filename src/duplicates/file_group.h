#pragma once
// The grouping model shared by every check that gathers files into groups (identical content
// now, other likenesses later): a group is its files and the reason they belong together.
// Plain data; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace tandrel {

// What a file was when it was checked. The same identity later means the same bytes, as far as
// the file system lets a program tell without reading them again.
struct FileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;

  bool operator==(const FileState&) const = default;
  bool same_inode(const FileState& other) const {
    return device == other.device && inode == other.inode;
  }
};

FileState file_state_of(const struct stat& status);

// The identity of the regular file at `path` now, by lstat (a link is not followed); nothing
// when there is no regular file there.
std::optional<FileState> current_file_state(const std::string& path);

struct GroupMember {
  std::string path;  // bytes
  FileState identity;
  // Another member of the group is this same stored file (a hard link): removing one wins no
  // space.
  bool hard_link = false;
  // For a picture, what its header declares (0 x 0 when unknown or not a picture) and its format
  // ("JPEG", "PNG"...; empty when unknown).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string format;

  std::uint64_t pixels() const { return std::uint64_t(width) * height; }
};

struct FileGroup {
  std::string reason;                // why these files belong together, for the user
  std::vector<GroupMember> members;  // hard links of one file next to each other

  // The bytes that removing every copy but one would free: hard links count once.
  std::uint64_t wasted_bytes() const;
  std::size_t stored_files() const;  // distinct inodes
};

// Largest wasted space first; then larger files, then by the first path.
void sort_groups_by_waste(std::vector<FileGroup>& groups);

}  // namespace tandrel
