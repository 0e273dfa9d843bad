// libFuzzer target for the list-file reader: any bytes must load or be refused without a crash,
// and what loads must write and load back into the same paths.
// Build and run with fuzz/list_file_fuzz.sh (clang; not part of the CMake build).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "results/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tandrel::LoadedList loaded =
      tandrel::parse_list_text(std::string(reinterpret_cast<const char*>(data), size));
  if (loaded.error) {
    if (!loaded.paths.empty() || !loaded.infos.empty()) std::abort();
    return 0;
  }
  if (loaded.paths.size() != loaded.infos.size()) std::abort();
  for (const std::string& path : loaded.paths) {
    if (path.empty()) std::abort();
  }
  // A record's date and size fields may themselves hold commas or quotes, which can leave the
  // joined record unreadable; such a save fails with its message and is not a fault.
  const tandrel::ListText saved =
      tandrel::make_list_text(loaded.paths, loaded.paths, loaded.infos);
  if (saved.error) return 0;
  const tandrel::LoadedList again = tandrel::parse_list_text(saved.bytes);
  if (again.error || again.paths != loaded.paths) std::abort();
  return 0;
}
