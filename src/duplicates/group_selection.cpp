/*
 * Keeps the shown groups and one tick vector per group, parallel member by member, and answers the
 * window from them: how many files and bytes are ticked, which group keeps nothing, which paths
 * may be acted on, and what remains afterwards. reset and drop_changed_files replace both lists
 * together. Every other call assumes ticks_ has the shape of groups_, which clear_ticks and
 * apply_rule keep.
 */
#include "duplicates/group_selection.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tandrel {

void GroupSelection::reset(std::vector<FileGroup> groups) {
  groups_ = std::move(groups);
  clear_ticks();
}

void GroupSelection::set_ticked(std::size_t group, std::size_t member, bool ticked) {
  // at() throws std::out_of_range for a group or member index out of range, unlike ticked().
  ticks_.at(group).at(member) = ticked;
}

void GroupSelection::clear_ticks() {
  ticks_.clear();
  for (const FileGroup& group : groups_) ticks_.emplace_back(group.members.size(), false);
}

void GroupSelection::apply_rule(KeepRule rule, const std::string& keep_folder) {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    ticks_[g] = ticks_for_rule(groups_[g], rule, keep_folder);
}

std::size_t GroupSelection::file_count() const {
  std::size_t count = 0;
  for (const FileGroup& group : groups_) count += group.members.size();
  return count;
}

std::size_t GroupSelection::ticked_count() const {
  std::size_t count = 0;
  for (const std::vector<bool>& group : ticks_)
    for (bool tick : group) count += tick;
  return count;
}

std::uint64_t GroupSelection::ticked_bytes() const {
  std::uint64_t bytes = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    // Per stored file: are all of its names ticked? Each counts its own size, since the files
    // of a group of similar pictures differ in size.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<bool, std::uint64_t>> all_ticked;
    for (std::size_t m = 0; m < groups_[g].members.size(); ++m) {
      const FileState& state = groups_[g].members[m].identity;
      // The first name seen of an inode creates its entry as ticked, with its size, and every
      // later name can only clear it: two hard-linked names of a 10-byte file, only one of them
      // ticked, add 0 bytes.
      auto [it, fresh] = all_ticked.try_emplace({state.device, state.inode}, true, state.size);
      it->second.first = it->second.first && ticks_[g][m];
    }
    for (const auto& [inode, ticked] : all_ticked) bytes += ticked.first ? ticked.second : 0;
  }
  return bytes;
}

std::optional<std::size_t> GroupSelection::group_with_nothing_kept() const {
  return tandrel::group_with_nothing_kept(groups_, ticks_);
}

GroupSelection::ActionPlan GroupSelection::plan_action() const {
  ActionPlan plan;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    bool any = false;
    for (bool tick : ticks_[g]) any = any || tick;
    // A group without a tick is neither looked at on disk nor reported as changed.
    if (!any) continue;
    bool unchanged = true;
    for (const GroupMember& member : groups_[g].members)
      unchanged = unchanged && current_file_state(member.path) == member.identity;
    if (!unchanged) {
      plan.changed_groups.push_back(g);
      continue;
    }
    for (std::size_t m = 0; m < groups_[g].members.size(); ++m)
      if (ticks_[g][m]) plan.paths.push_back(groups_[g].members[m].path);
  }
  return plan;
}

void GroupSelection::drop_changed_files() {
  std::vector<FileGroup> groups;
  std::vector<std::vector<bool>> ticks;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    FileGroup kept;
    kept.reason = groups_[g].reason;
    std::vector<bool> kept_ticks;
    for (std::size_t m = 0; m < groups_[g].members.size(); ++m) {
      const GroupMember& member = groups_[g].members[m];
      // The same lstat test plan_action applies, so removed, replaced or rewritten files leave
      // here.
      if (current_file_state(member.path) != member.identity) continue;
      kept.members.push_back(member);
      kept_ticks.push_back(ticks_[g][m]);
    }
    // Hard-link marks follow what is left.
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> names;
    for (const GroupMember& member : kept.members)
      ++names[{member.identity.device, member.identity.inode}];
    for (GroupMember& member : kept.members)
      member.hard_link = names[{member.identity.device, member.identity.inode}] > 1;
    // Counted by inodes, so a group left with only names of one stored file is dropped too.
    if (kept.stored_files() < 2) continue;
    // One file always stays: a group that lost its unticked files starts over without ticks.
    if (std::find(kept_ticks.begin(), kept_ticks.end(), false) == kept_ticks.end())
      kept_ticks.assign(kept_ticks.size(), false);
    groups.push_back(std::move(kept));
    ticks.push_back(std::move(kept_ticks));
  }
  groups_ = std::move(groups);
  ticks_ = std::move(ticks);
}

}  // namespace tandrel
