#pragma once
// Which files of a group of alike files to tick for removal: the rules that keep one file of each
// group, and the check that no command ever ticks a whole group. Plain data; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "duplicates/file_group.h"

namespace tandrel {

enum class KeepRule {
  Newest,        // latest modification time
  Oldest,        // earliest modification time
  ShortestPath,  // fewest bytes in the full path
  InKeepFolder,  // the files inside a folder the user picked
  FirstInList,   // the group's first file
  MostPixels,    // the picture with the most pixels (an unknown size counts as none)
  LargestFile,   // the most bytes
};

struct KeepRuleName {
  KeepRule rule;
  const char* label;  // Japanese, for the drop-down
  bool pictures_only = false;  // offered for similar pictures only (identical files are alike here)
};
const std::vector<KeepRuleName>& keep_rule_names();

// The ticks (parallel to group.members) that keep one file: every member but the kept one,
// except hard links, which a rule never ticks. Ties go to the earlier file in the group.
// With InKeepFolder every file inside `keep_folder` (bytes) stays and the others are ticked;
// a group with no file in that folder gets no tick at all.
std::vector<bool> ticks_for_rule(const FileGroup& group, KeepRule rule,
                                 const std::string& keep_folder = {});

// The first group whose every member is ticked (`ticks` parallel to `groups`), if any.
std::optional<std::size_t> group_with_nothing_kept(const std::vector<FileGroup>& groups,
                                                   const std::vector<std::vector<bool>>& ticks);

// The refusal that names a group: "グループ N (NAME ほか) のファイルがすべて選択されています…".
std::string nothing_kept_message(const FileGroup& group, std::size_t group_index);

// True when `path` lies inside `folder` (both bytes; a trailing slash on the folder is allowed).
bool path_is_inside(const std::string& path, const std::string& folder);

}  // namespace tandrel
