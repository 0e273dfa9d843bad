/*
 * An empty or relative XDG_CACHE_HOME or HOME is skipped, falling through to the next choice or to
 * an empty result.
 */
#include "platform/user_cache_folder.h"

#include <cstdlib>

namespace tandrel {

std::string user_cache_folder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return cache;
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.cache";
  return {};
}

}  // namespace tandrel
