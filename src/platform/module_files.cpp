/*
 * Resolves a module file name to the first regular file found in an ordered list of candidate
 * folders. A test override folder, guarded by a mutex, replaces the whole list when set. Otherwise
 * the environment variable's folder comes first, then places derived from the executable's
 * location: its own folder once the flag is set, else the installed and build-folder places. The
 * atomic flag keeps find_module_file callable from any thread.
 */
#include "platform/module_files.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace tandrel {
namespace {

constexpr const char* MODULE_DIR_VARIABLE = "TANDREL_MODULE_DIR";

std::mutex folder_override_mutex;
std::string folder_override;  // tests only; empty: the usual places

std::atomic<bool> modules_beside_program{false};

std::filesystem::path executable_dir() {
  std::error_code ec;
  // When the link cannot be read, the empty path leaves only the environment variable's folder, if
  // any, to search.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::string find_module_file(const std::string& file_name) {
  std::vector<std::filesystem::path> dirs;
  {
    std::lock_guard lock(folder_override_mutex);
    if (!folder_override.empty()) dirs.emplace_back(folder_override);
  }
  if (dirs.empty()) {
    if (const char* override_dir = std::getenv(MODULE_DIR_VARIABLE); override_dir && *override_dir)
      dirs.emplace_back(override_dir);
    const auto exe_dir = executable_dir();
    if (!exe_dir.empty() && modules_beside_program) {
      dirs.push_back(exe_dir);
    } else if (!exe_dir.empty()) {
      // An installed copy keeps its modules in <prefix>/lib/tandrel; a build folder beside the
      // executables.
      dirs.push_back(exe_dir / ".." / "lib" / "tandrel");
      dirs.push_back(exe_dir / "modules");
    }
  }
  for (const auto& dir : dirs) {
    std::error_code ec;
    const auto candidate = dir / file_name;
    // The error code turns an unreadable folder into a miss instead of an exception;
    // lexically_normal folds the "..", so /usr/bin/../lib/tandrel/x.so comes back as
    // /usr/lib/tandrel/x.so.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  return {};
}

void look_for_modules_beside_this_program() { modules_beside_program = true; }

void set_module_folder_override(const std::string& folder) {
  std::lock_guard lock(folder_override_mutex);
  folder_override = folder;
}

}  // namespace tandrel
