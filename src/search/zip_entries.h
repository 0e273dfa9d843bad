#pragma once
// Reads the entries of a ZIP archive (the Office Open XML documents of the content matcher and
// of the thumbnails) by index, streaming each in chunks. Only a regular file is opened. One
// object per archive, used on one thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tandrel {

class ZipEntries final {
 public:
  static constexpr std::size_t CHUNK_BYTES = 65536;

  explicit ZipEntries(const std::string& path);
  ~ZipEntries();
  ZipEntries(const ZipEntries&) = delete;
  ZipEntries& operator=(const ZipEntries&) = delete;

  // False when the path is not a regular file or not a ZIP archive.
  bool is_open() const { return archive_ != nullptr; }

  // Entries in the order of the archive's central directory.
  std::uint64_t count() const;
  // The entry's name as stored; empty when it has none.
  std::string_view name(std::uint64_t index) const;
  // The index of the entry named exactly `name`.
  std::optional<std::uint64_t> find(const std::string& name) const;
  // The uncompressed size that the archive declares for the entry.
  std::optional<std::uint64_t> declared_size(std::uint64_t index) const;

  enum class Read { Complete, Stopped, Failed };
  // Hands the entry's uncompressed bytes to `sink`, at most CHUNK_BYTES at a time, until the
  // entry ends (Complete) or `sink` returns false (Stopped). Failed: the entry cannot be opened
  // or decompressed, or it is damaged or encrypted.
  Read read(std::uint64_t index, const std::function<bool(std::string_view)>& sink);

 private:
  struct zip* archive_ = nullptr;
  std::vector<char> chunk_;
};

}  // namespace tandrel
