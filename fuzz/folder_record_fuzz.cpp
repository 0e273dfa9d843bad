// Fuzz target for the reader of folder records (the files under ~/.cache/tandrel): any bytes
// must load or be refused without a crash, and what loads must describe only names a folder can
// hold and write back into the very same bytes. The input's last 8 bytes are replaced by the
// right checksum, so that the parser behind it is reached. Built with the project: libFuzzer
// runs it under clang (cmake/Fuzz.cmake), and the test suite replays fuzz/corpus/folder_record_fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "search/folder_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= 8) {
    const std::uint64_t sum = tandrel::folder_record_checksum(std::string_view(bytes).substr(0, bytes.size() - 8));
    std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
  }
  const std::string key = "/k";
  const tandrel::RecordOwner owner;  // uid, gid and groups all 0
  const auto record = tandrel::decode_folder_record(bytes, key, owner);
  if (!record) return 0;
  std::vector<const tandrel::FolderRecord*> left{record.get()};
  while (!left.empty()) {
    const tandrel::FolderRecord* next = left.back();
    left.pop_back();
    if (!next->listing) std::abort();
    std::size_t folders = 0;
    for (const auto& entry : next->listing->entries) {
      const std::string_view name = next->listing->name(entry);
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
          name.find('\0') != std::string_view::npos || next->listing->c_name(entry)[entry.length] != '\0') {
        std::abort();
      }
      if (entry.kind == tandrel::DirectoryListing::Kind::Folder) ++folders;
    }
    if (next->children.size() != folders) std::abort();
    for (const auto& child : next->children) {
      if (child) left.push_back(child.get());
    }
  }
  if (tandrel::encode_folder_record(key, owner, *record) != bytes) std::abort();
  return 0;
}
