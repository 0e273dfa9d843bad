// Fuzz target for the list-file reader: any bytes must load or be refused without a crash, and
// what loads must write and load back into the same paths. Built with the project: libFuzzer runs
// it under clang (cmake/Fuzz.cmake), and the test suite replays fuzz/corpus/list_file with it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "results/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tandrel::LoadedList loaded =
      tandrel::parse_list_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (loaded.error) {
    if (!loaded.empty()) std::abort();
    return 0;
  }
  const std::vector<std::string> paths = loaded.paths();
  const std::vector<std::string> infos = loaded.infos();
  if (paths.size() != loaded.size() || infos.size() != loaded.size()) std::abort();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (path.empty()) std::abort();
    // Every info record ends with its own path.
    if (infos[i].size() <= path.size() ||
        infos[i].compare(infos[i].size() - path.size() - 1, std::string::npos, "," + path) != 0) {
      std::abort();
    }
  }
  // A record's date and size fields may themselves hold commas or quotes, which can leave the
  // joined record unreadable; such a save fails with its message and is not a fault.
  const tandrel::ListText saved = tandrel::make_list_text(paths, paths, infos);
  if (saved.error) return 0;
  const tandrel::LoadedList again = tandrel::parse_list_text(saved.bytes);
  if (again.error || again.paths() != paths) std::abort();
  return 0;
}
