// Fuzz target for the list-file reader: any bytes must load or be refused without a crash, and
// what loads must write and load back into the same paths. Built with the project: libFuzzer runs
// it under clang (cmake/Fuzz.cmake), and the test suite replays fuzz/corpus/list_file with it.
//
// The bytes after the first also go through read_list_file itself, from a file in the target's
// sandbox, which must load exactly what the text parser loads. The first byte chooses how:
//   0: as they are;
//   1: repeated past the 64 KiB the reader checks first, into a buffer that starts at 4 KiB and
//      grows as the file is read;
//   2: once under a limit below their size (refused) and once at their size from a one-byte
//      buffer;
//   3: as the last field of 100,001 distinct records, which reach the two-thread path that
//      makes a large list's strings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_sandbox.h"
#include "results/list_file.h"

namespace {

void check_loaded(const tandrel::LoadedList& loaded) {
  if (loaded.error) {
    if (!loaded.empty()) std::abort();
    return;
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
  if (saved.error) return;
  const tandrel::LoadedList again = tandrel::parse_list_text(saved.bytes);
  if (again.error || again.paths() != paths) std::abort();
}

// The file reader loads what the text parser loads from the same bytes.
void same_as_parsed(const tandrel::LoadedList& read, std::string_view text) {
  const tandrel::LoadedList parsed = tandrel::parse_list_text(text);
  if (read.error.has_value() != parsed.error.has_value()) std::abort();
  if (!read.error && (read.paths() != parsed.paths() || read.infos() != parsed.infos())) std::abort();
}

std::string write_file(const std::string& bytes) {
  const std::string path = tandrel::fuzz::require_sandbox() + "/list.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

void through_the_file(unsigned mode, const std::string& content) {
  constexpr std::size_t HEAD_CHECK_BYTES = std::size_t{64} << 10;
  switch (mode) {
    case 0:
      same_as_parsed(tandrel::read_list_file(write_file(content)), content);
      break;
    case 1: {
      if (content.empty()) break;
      std::string repeated;
      while (repeated.size() <= HEAD_CHECK_BYTES) repeated += content;
      same_as_parsed(tandrel::read_list_file(write_file(repeated), tandrel::LIST_FILE_BYTE_LIMIT, 4096), repeated);
      break;
    }
    case 2: {
      if (content.empty()) break;
      const std::string path = write_file(content);
      const tandrel::LoadedList refused = tandrel::read_list_file(path, content.size() - 1, 0);
      if (!refused.error || !refused.empty()) std::abort();
      same_as_parsed(tandrel::read_list_file(path, content.size(), 1), content);
      break;
    }
    default: {
      constexpr std::size_t RECORDS = 100'001;
      std::string text;
      text.reserve(RECORDS * (24 + content.size()));
      std::string field = "\"";
      // A short field: the records' number, not their length, is what takes the second thread.
      for (const char c : content.substr(0, 8)) field += c == '"' ? std::string("\"\"") : std::string(1, c);
      field += "\"";
      for (std::size_t i = 0; i < RECORDS; ++i)
        text += "/list/" + std::to_string(i) + ",N/A,N/A," + field + "\n";
      const tandrel::LoadedList read = tandrel::read_list_file(write_file(text));
      if (read.error) return;  // the field may make a record that is not text, for instance
      if (read.size() != RECORDS) std::abort();
      const tandrel::LoadedList::Strings strings = read.strings();
      if (strings.paths.size() != RECORDS || strings.infos.size() != RECORDS) std::abort();
      for (std::size_t i = 0; i < RECORDS; ++i)
        if (strings.paths[i] != read.path(i) || strings.infos[i] != read.info(i)) std::abort();
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tandrel::fuzz::make_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tandrel::fuzz::require_sandbox();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_loaded(tandrel::parse_list_text(bytes));
  if (size == 0) return 0;
  // The large list costs a second or so: only its own first byte makes it.
  const unsigned mode = data[0] == 3 ? 3 : data[0] % 3;
  through_the_file(mode, std::string(bytes.substr(1)));
  return 0;
}
