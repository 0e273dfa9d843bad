/*
 * Keeps one replaceable opener behind a mutex; a call copies it under the lock and runs it
 * outside, so a slow opener does not hold up other threads.
 */
#include "foldermap/folder_map_opener.h"

#include <mutex>

#include "platform/desktop_services.h"

namespace tandrel {
namespace {

std::mutex opener_mutex;
FolderMapOpener installed_opener;

}  // namespace

bool open_from_folder_map(const std::string& path) {
  FolderMapOpener opener;
  {
    const std::lock_guard lock(opener_mutex);
    opener = installed_opener;
  }
  return opener ? opener(path) : open_with_default_application(path);
}

void set_folder_map_opener(FolderMapOpener opener) {
  const std::lock_guard lock(opener_mutex);
  installed_opener = std::move(opener);
}

}  // namespace tandrel
