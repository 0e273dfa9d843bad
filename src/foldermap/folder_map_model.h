#pragma once
// The folder-map model: which folders hold the hits directly, every ancestor of those folders, and
// the order in which the map draws them. Built once per map window from a hit list and then only
// read, by the window on the main thread and by image exports on their workers, so it needs no
// lock. Paths are byte strings; text is made only for display.

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QString>

namespace tandrel {

// The text up to its last '/', that separator included, with the separators at its end removed
// unless it consists of separators only: "/a/b" -> "/a", "/a" -> "/", "/" -> "/", "a" -> "".
std::string parent_path(std::string_view path);

// Lexical normalisation: repeated separators collapsed, "." components dropped, a component
// followed by ".." removed with it (".." right under the root is dropped, at the start of a
// relative path it stays), no separator at the end; an empty result becomes ".".
std::string normalize_folder(std::string_view path);

// The folder that holds a hit: its parent, normalised.
std::string folder_of_hit(std::string_view hit);

class FolderMapModel final {
 public:
  static constexpr std::size_t NO_FOLDER = std::numeric_limits<std::size_t>::max();

  explicit FolderMapModel(const std::vector<std::string>& file_list);
  FolderMapModel(const FolderMapModel&) = delete;
  FolderMapModel& operator=(const FolderMapModel&) = delete;

  // The related folders (every folder holding hits and all its ancestors) in folder order: by
  // the number of separators, then by path bytes.
  const std::vector<std::string>& sorted_flds() const { return sorted_flds_; }
  std::size_t size() const { return sorted_flds_.size(); }
  bool empty() const { return sorted_flds_.empty(); }

  // Position of `folder` in sorted_flds, or NO_FOLDER when it is not a related folder.
  std::size_t index_of(std::string_view folder) const;
  // Hits directly inside the folder (not in its sub-folders).
  std::size_t direct_hits(std::size_t folder) const { return direct_hits_[folder]; }
  std::size_t direct_hits(std::string_view folder) const;

  // Folders that are their own parent or whose parent is not related, in folder order.
  const std::vector<std::size_t>& roots() const { return roots_; }
  // Related folders whose parent is `folder` (itself excluded), in folder order.
  std::span<const std::size_t> children(std::size_t folder) const;
  // NO_FOLDER for a root.
  std::size_t parent(std::size_t folder) const { return parent_[folder]; }

  // The last path component; the root shows its whole path "/". The empty folder, at which the
  // ancestors of relative paths end, stands for the working folder and shows ".".
  QString name(std::size_t folder) const;
  // "{name}\n({count}件)" for a folder with direct hits, its name otherwise.
  QString label(std::size_t folder) const;
  // The path a click opens: the folder itself, "." for the empty folder.
  std::string open_path(std::size_t folder) const;

 private:
  std::vector<std::string> sorted_flds_;
  std::vector<std::size_t> direct_hits_;
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> roots_;
  std::vector<std::size_t> child_begin_;  // children of i: child_list_[child_begin_[i] .. [i+1])
  std::vector<std::size_t> child_list_;
  std::unordered_map<std::string_view, std::size_t> index_;  // views into sorted_flds_
};

}  // namespace tandrel
