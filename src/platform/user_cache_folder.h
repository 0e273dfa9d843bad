#pragma once
// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; empty when
// neither is known. Read from the environment at each call; any thread, but a caller on a worker
// reads it on the thread that handed over the work when the environment may change meanwhile.

#include <string>

namespace tandrel {

std::string user_cache_folder();

}  // namespace tandrel
