#pragma once
// The one rename that never replaces what exists at its target, even when something appears
// there after the caller looked. Every rename of a user's file, and of an item into the trash,
// goes through it. Widget-free; any thread.

#include <functional>
#include <string>

namespace tandrel {

// The steps at which a test can inject a fault.
enum class NoReplaceStep { Rename, Link };
// Called before a step with the target path; a non-zero result is taken as the step's errno.
using NoReplaceFault = std::function<int(NoReplaceStep step, const std::string& to)>;

// Renames `from` to `to`. Where the file system has no refusing rename (RENAME_NOREPLACE,
// RENAME_EXCL), a hard link and an unlink do it for anything but a folder, and as a last resort
// a rename after a check. Returns 0 when done, EEXIST when `to` is taken (ENOTEMPTY included),
// otherwise the errno of the failure; a failure leaves `from` where it was.
int rename_no_replace_errno(const std::string& from, const std::string& to,
                            const NoReplaceFault& fault = {});

}  // namespace tandrel
