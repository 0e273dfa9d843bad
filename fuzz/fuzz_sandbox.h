#pragma once
// The private folder of a fuzz target that writes files: made by its LLVMFuzzerInitialize under
// the system's temporary folder ($TMPDIR, else /tmp) and removed at exit. A target that needs one
// refuses to run without it, so that no input is ever written among the user's own files or into
// the user's own caches (the replay driver and libFuzzer both run the initializer first).

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tandrel::fuzz {

inline constexpr const char* SANDBOX_PREFIX = "tandrel-fuzz-";

inline std::string& sandbox_folder() {
  static std::string folder;
  return folder;
}

inline std::string temporary_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

// Makes the sandbox; aborts when it cannot be made.
inline const std::string& make_sandbox() {
  std::string pattern = temporary_root() + "/" + SANDBOX_PREFIX + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a sandbox in %s\n", temporary_root().c_str());
    std::abort();
  }
  sandbox_folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    if (!sandbox_folder().empty()) std::filesystem::remove_all(sandbox_folder(), ec);
  });
  return sandbox_folder();
}

// The sandbox, after checking that it is one: a folder of ours directly inside the temporary
// folder. Aborts otherwise.
inline const std::string& require_sandbox() {
  const std::string& folder = sandbox_folder();
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(folder.empty() ? "/" : folder, ec);
  const std::filesystem::path root = std::filesystem::canonical(temporary_root(), ec);
  struct stat info {};
  const bool inside = !folder.empty() && !ec && real.parent_path() == root &&
                      real.filename().string().rfind(SANDBOX_PREFIX, 0) == 0 &&
                      ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (!inside) {
    std::fprintf(stderr, "this target runs only in its own folder under %s (LLVMFuzzerInitialize makes it)\n",
                 temporary_root().c_str());
    std::abort();
  }
  return folder;
}

}  // namespace tandrel::fuzz
