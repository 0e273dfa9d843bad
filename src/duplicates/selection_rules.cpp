/*
 * Holds the keep rules: their drop-down labels, the ticks a rule gives one group, the test that
 * each group keeps an unticked file, and the message naming a group that keeps none.
 * ticks_for_rule either picks one kept member in a single pass or, with InKeepFolder, keeps every
 * member inside the folder.
 */
#include "duplicates/selection_rules.h"

namespace tandrel {

const std::vector<KeepRuleName>& keep_rule_names() {
  static const std::vector<KeepRuleName> names = {
      {KeepRule::Newest, "最新のファイルを残す"},
      {KeepRule::Oldest, "最古のファイルを残す"},
      {KeepRule::ShortestPath, "パスが最も短いファイルを残す"},
      {KeepRule::InKeepFolder, "残すフォルダ内のファイルを残す"},
      {KeepRule::FirstInList, "一覧の先頭のファイルを残す"},
      {KeepRule::MostPixels, "画素数が最も多い画像を残す", true},
      {KeepRule::LargestFile, "サイズが最も大きいファイルを残す", true},
  };
  return names;
}

bool path_is_inside(const std::string& path, const std::string& folder) {
  std::string prefix = folder;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.empty()) return false;
  // For the root, every absolute path except "/" itself is inside.
  if (prefix == "/") return path.size() > 1 && path.front() == '/';
  // The byte after the prefix must be a slash, with something after it: for folder /a, /a/b is
  // inside, while /ab, /a and /a/ are not.
  return path.size() > prefix.size() + 1 && path.compare(0, prefix.size(), prefix) == 0 &&
         path[prefix.size()] == '/';
}

std::vector<bool> ticks_for_rule(const FileGroup& group, KeepRule rule,
                                 const std::string& keep_folder) {
  const std::size_t count = group.members.size();
  std::vector<bool> ticks(count, false);
  if (count < 2) return ticks;
  if (rule == KeepRule::InKeepFolder) {
    bool any_inside = false;
    for (std::size_t i = 0; i < count; ++i) {
      const bool inside = path_is_inside(group.members[i].path, keep_folder);
      any_inside = any_inside || inside;
      ticks[i] = !inside && !group.members[i].hard_link;
    }
    if (!any_inside) ticks.assign(count, false);
    return ticks;
  }
  std::size_t kept = 0;
  // FirstInList never sets better, so member 0 stays kept; InKeepFolder returned above.
  for (std::size_t i = 1; i < count; ++i) {
    const GroupMember& candidate = group.members[i];
    const GroupMember& best = group.members[kept];
    bool better = false;
    switch (rule) {
      case KeepRule::Newest:
        better = candidate.identity.mtime_ns > best.identity.mtime_ns;
        break;
      case KeepRule::Oldest:
        better = candidate.identity.mtime_ns < best.identity.mtime_ns;
        break;
      case KeepRule::ShortestPath:
        better = candidate.path.size() < best.path.size();
        break;
      case KeepRule::MostPixels:
        better = candidate.pixels() > best.pixels();
        break;
      case KeepRule::LargestFile:
        better = candidate.identity.size > best.identity.size;
        break;
      case KeepRule::FirstInList:
      case KeepRule::InKeepFolder:
        break;
    }
    if (better) kept = i;
  }
  // With members A, B and C, B kept and C a hard link, only A is ticked; a group whose other
  // members are all hard links gets no tick.
  for (std::size_t i = 0; i < count; ++i) ticks[i] = i != kept && !group.members[i].hard_link;
  return ticks;
}

std::optional<std::size_t> group_with_nothing_kept(const std::vector<FileGroup>& groups,
                                                   const std::vector<std::vector<bool>>& ticks) {
  for (std::size_t g = 0; g < groups.size() && g < ticks.size(); ++g) {
    const std::vector<bool>& group_ticks = ticks[g];
    // A group with fewer ticks than members is passed over rather than read out of range, and an
    // empty group never counts as all ticked.
    if (groups[g].members.empty() || group_ticks.size() < groups[g].members.size()) continue;
    bool all = true;
    for (std::size_t i = 0; i < groups[g].members.size(); ++i) all = all && group_ticks[i];
    if (all) return g;
  }
  return std::nullopt;
}

std::string nothing_kept_message(const FileGroup& group, std::size_t group_index) {
  std::string name;
  if (!group.members.empty()) {
    const std::string& path = group.members.front().path;
    const std::size_t slash = path.rfind('/');
    // Only the first member's file name is shown, and a path without a slash is shown whole.
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // Groups are numbered from 1 for the user, so index 0 shows as グループ 1.
  return "グループ " + std::to_string(group_index + 1) + " (" + name +
         " ほか) のファイルがすべて選択されています。各グループで少なくとも 1 つのファイルは残してください。";
}

}  // namespace tandrel
