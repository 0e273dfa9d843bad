#include "search/path_source.h"

#include "search/find_process.h"
#include "search/tree_walker.h"

#include <cstdlib>
#include <cstring>

namespace tandrel {

bool find_is_the_path_source() {
#ifdef __APPLE__
  // No native walker there yet.
  return true;
#else
  const char* choice = std::getenv("TANDREL_WALKER");
  if (choice && std::strcmp(choice, "find") == 0) return true;
  // A find program named explicitly (the tests' stand-ins) is meant to run.
  return FindProcess::program() != "find";
#endif
}

std::unique_ptr<PathSource> make_path_source(const std::atomic<bool>* stop, NoticeCallback notices) {
  if (find_is_the_path_source()) return std::make_unique<FindProcess>();
  return std::make_unique<TreeWalker>(stop, std::move(notices));
}

}  // namespace tandrel
