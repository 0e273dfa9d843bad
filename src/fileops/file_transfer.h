#pragma once
// Copying, moving and renaming one file without ever replacing what exists at the destination,
// even when something appears there after the caller looked. Widget-free; any thread (the file
// operations run it on the main thread, one file after another).

#include <functional>
#include <string>

#include <QString>

#include <sys/stat.h>

namespace tandrel {

struct TransferResult {
  enum class Outcome { Done, DestinationExists, Failed };
  Outcome outcome = Outcome::Done;
  QString reason;  // why, when Failed
  int error = 0;   // the errno behind a failure, when there is one
};

// Copies the regular file `source` (a symbolic link is followed) to `destination`, which this
// call creates and never replaces: the contents, the permission bits and the access and
// modification times to the nanosecond. The kernel copies (and clones where the file system can);
// reads and writes take over where it cannot. The copy is made as an unnamed file and named once
// complete, so that not even a killed program leaves a partial copy; on a file system without
// unnamed files it is made under its own name, and a copy that fails midway removes it.
// `durable` flushes the copy to the disk before it is named.
// `before_naming` (when given) sees the complete copy's status just before it is named (for a
// copy made under its own name: before it is closed) and may refuse it with an errno, which
// abandons the copy: the undo journals its own copies that way.
using BeforeNaming = std::function<int(const struct stat& complete)>;
TransferResult copy_file_no_replace(const std::string& source, const std::string& destination,
                                    bool durable = false, const BeforeNaming& before_naming = {});

// Moves `source` to `destination`: a rename on one volume; across volumes a copy (regular files
// and symbolic links only) whose source is deleted once the copy is complete, flushed and closed.
// When that deletion fails, the copy stays, the source stays, and the result is a failure.
TransferResult move_file_no_replace(const std::string& source, const std::string& destination);

// Renames `from` to `to` on one volume. Where the file system has no rename that refuses to
// replace, a hard link and an unlink do it, or as a last resort a rename after a check.
TransferResult rename_no_replace(const std::string& from, const std::string& to);

// Test seam: the steps at which a fault can be injected. Act comes first in each of the three
// calls above, after the caller's own existence check.
// UnnamedFile: a non-zero result makes the copy take the way of a file system without unnamed
// files (the copy made under its own name).
enum class FsStep { Act, Rename, Link, UnnamedFile, CopyRange, Write, Chmod, Times, Sync, Close, UnlinkSource };
// Called before each step with the destination path; a non-zero result is taken as the step's
// errno. Empty (the default) injects nothing.
using FsFaultHook = std::function<int(FsStep step, const std::string& destination)>;
void set_fs_fault_hook(FsFaultHook hook);

}  // namespace tandrel
