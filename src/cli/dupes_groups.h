#pragma once
// What both checks of `tandrel-cli dupes` share: the files they are given and how their groups
// are printed.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicates/file_group.h"

namespace tandrel::cli {

// Folders are walked without following links; a file given by name is taken as it is. Each
// file goes to `add`. False, with the reason on standard error, when `path` is missing or
// cannot be walked.
bool add_dupes_path(const std::function<void(std::string_view)>& add, const std::string& path);

// One path a line (or NUL-ended), a blank line (or an extra NUL) between groups. The exit code.
int print_dupes_groups(const std::vector<FileGroup>& groups, bool nul_terminated);

}  // namespace tandrel::cli
