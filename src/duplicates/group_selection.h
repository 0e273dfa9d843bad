#pragma once
// The groups a window shows with the user's ticks, apart from any widget: rules applied to every
// group, the one-file-stays check, the check again before acting, and the groups after an action.
// Plain data; owned by one thread (the window's main thread).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duplicates/file_group.h"
#include "duplicates/selection_rules.h"

namespace tandrel {

class GroupSelection {
 public:
  void reset(std::vector<FileGroup> groups);

  const std::vector<FileGroup>& groups() const { return groups_; }
  bool ticked(std::size_t group, std::size_t member) const { return ticks_[group][member]; }
  void set_ticked(std::size_t group, std::size_t member, bool ticked);
  void clear_ticks();
  void apply_rule(KeepRule rule, const std::string& keep_folder = {});

  std::size_t file_count() const;
  std::size_t ticked_count() const;
  // The space the ticked files take: a stored file counts once, and only when every one of its
  // names in the group is ticked (removing some names of a hard-linked file frees nothing).
  std::uint64_t ticked_bytes() const;

  // The first group with every file ticked, if any.
  std::optional<std::size_t> group_with_nothing_kept() const;

  struct ActionPlan {
    std::vector<std::string> paths;             // ticked files whose groups are unchanged
    std::vector<std::size_t> changed_groups;    // groups skipped: a file is not as checked
  };
  // Looks at every file of each group with a tick again (device, inode, size, modification and
  // change time); a group where any differs is skipped as a whole.
  ActionPlan plan_action() const;

  // After an action: files no longer as checked (gone, moved, changed) leave their groups, and
  // groups left with one stored file leave the list. Ticks of the files that stay are kept,
  // unless no unticked file is left in their group.
  void drop_changed_files();

 private:
  std::vector<FileGroup> groups_;
  std::vector<std::vector<bool>> ticks_;
};

}  // namespace tandrel
