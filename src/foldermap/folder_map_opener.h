#pragma once
// How the folder map opens a clicked folder (main thread) and a saved image (export worker): the
// desktop's default application, unless a test installed its own opener. Any thread.

#include <functional>
#include <string>

namespace tandrel {

using FolderMapOpener = std::function<bool(const std::string& path)>;

// False when the opener could not be started; callers ignore it.
bool open_from_folder_map(const std::string& path);

// An empty opener restores the desktop's.
void set_folder_map_opener(FolderMapOpener opener);

}  // namespace tandrel
