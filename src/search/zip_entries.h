#pragma once
// Reads the entries of a ZIP archive (the Office Open XML documents of the content matcher and
// of the thumbnails) by index, streaming each in chunks, and distrusts it: only a regular file is
// opened; every local header must agree with its central entry (a file whose entries overlap one
// stream, the classic bomb, fails to open); an entry must yield exactly its declared size; and
// the bytes decompressed from one archive, over all its entries, stay within a budget. An archive
// of up to WHOLE_ARCHIVE_BYTES is read with one read and worked on in memory. One object per
// archive, used on one thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tandrel {

// What one archive may yield over all its entries: as much as the largest text file searched.
inline constexpr std::uint64_t MAX_ARCHIVE_DECOMPRESSED_BYTES = 536870912;  // 512 MiB

class ZipEntries final {
 public:
  static constexpr std::size_t CHUNK_BYTES = 65536;
  // Archives up to this size are read whole, once; larger ones are read where libzip seeks.
  static constexpr std::size_t WHOLE_ARCHIVE_BYTES = std::size_t(64) << 20;
  // Entries up to this size may be inflated in one piece by inflate_whole().
  static constexpr std::uint64_t WHOLE_ENTRY_BYTES = std::uint64_t(32) << 20;

  explicit ZipEntries(const std::string& path,
                      std::uint64_t budget = MAX_ARCHIVE_DECOMPRESSED_BYTES);
  ~ZipEntries();
  ZipEntries(const ZipEntries&) = delete;
  ZipEntries& operator=(const ZipEntries&) = delete;

  // False when the path is not a regular file, not a ZIP archive, or an inconsistent one.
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
  // or decompressed, it is damaged or encrypted, it yields more or less than its declared size,
  // or it would take the archive past its budget (then no byte beyond the budget is handed on).
  Read read(std::uint64_t index, const std::function<bool(std::string_view)>& sink);

  // The entry's uncompressed bytes in one piece, into `out`, when that is quick and certain: an
  // unencrypted stored or deflated entry of at most WHOLE_ENTRY_BYTES, within the budget, that
  // inflates to exactly its declared size and checksum. Charges the budget as read() would.
  // Nothing (and nothing charged) otherwise: read() then gives the entry's true outcome.
  std::optional<std::string_view> inflate_whole(std::uint64_t index, std::string& out);

 private:
  std::string bytes_;  // the whole archive, when it was read whole; outlives archive_
  struct zip* archive_ = nullptr;
  std::uint64_t budget_left_;
  std::vector<char> chunk_;
  std::string compressed_;
};

}  // namespace tandrel
