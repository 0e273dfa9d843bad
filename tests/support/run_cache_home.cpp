/*
 * Keeps the run-wide cache folder in a function-local static and writes it into XDG_CACHE_HOME.
 * When the folder is empty, the variable is unset instead.
 */
#include "support/run_cache_home.h"

#include <cstdlib>
#include <string>

namespace tandrel::testing {
namespace {

std::string& run_cache_home() {
  static std::string folder;
  return folder;
}

}  // namespace

void set_run_cache_home(const char* folder) {
  run_cache_home() = folder;
  restore_run_cache_home();
}

void restore_run_cache_home() {
  if (run_cache_home().empty()) {
    ::unsetenv("XDG_CACHE_HOME");
  } else {
    ::setenv("XDG_CACHE_HOME", run_cache_home().c_str(), 1);
  }
}

}  // namespace tandrel::testing
