#pragma once
// The freedesktop.org trash, done on path bytes: a name that is not UTF-8 goes to the trash as
// exactly that name and never as a look-alike. Widget-free; main thread (one item at a time).
//
// An item on the device of $XDG_DATA_HOME goes to $XDG_DATA_HOME/Trash; an item on another
// device goes to its volume's $topdir/.Trash/$uid (an administrator's sticky .Trash) or
// $topdir/.Trash-$uid. The item is only ever renamed, never copied: a move that would cross
// devices fails instead. Failure reasons are Japanese texts for the terminal pane.

#include <optional>
#include <string>

#include <QString>

namespace tandrel {

// A trash folder (holding files/ and info/) and how its info files name the original place:
// absolute paths in the home trash, paths relative to `topdir` in a volume's trash.
struct TrashFolder {
  std::string root;
  std::string topdir;  // empty for the home trash
};

// Where an item went: its place under files/ and its info file under info/.
struct TrashedItem {
  std::string file;
  std::string info;
};

// Moves `path` (file, folder or symbolic link, not followed) to the trash for its device; `where`
// (when given) learns where it went.
bool move_to_trash_by_bytes(const std::string& path, QString* reason = nullptr,
                            TrashedItem* where = nullptr);

// The volume trash under `topdir`, created when missing: $topdir/.Trash/$uid when $topdir/.Trash
// is a real folder with the sticky bit, otherwise $topdir/.Trash-$uid owned by this user.
std::optional<TrashFolder> volume_trash_folder(const std::string& topdir, QString* reason = nullptr);

// Moves `path` into `trash`: writes info/NAME.trashinfo first (created exclusively, which
// reserves NAME), then renames the item to files/NAME without replacing anything. NAME is the
// item's base name, or "stem_N.ext" when that is taken.
bool move_into_trash_folder(const std::string& path, const TrashFolder& trash,
                            QString* reason = nullptr, TrashedItem* where = nullptr);

// Whether `info` is a trash info file whose Path names `original` (as given, or with its folder
// resolved, as the trash writes it): the proof that it belongs to the item trashed from there.
// The file is read within a small budget, never followed or waited on.
bool trash_info_names(const std::string& info, const std::string& original);

}  // namespace tandrel
