#pragma once
// The duplicate check's memory of hashes between runs, in $XDG_CACHE_HOME/tandrel/: one entry per
// stored file, keyed by device, inode, size and modification and change time to the nanosecond,
// so that any write to the file (even one that puts the modification time back) misses.
// The file is versioned and checksummed; a damaged, foreign or oversized one is ignored and
// rewritten. Bounded: past the limit the entries used longest ago go.
// Owned by one thread at a time (the check's coordinator).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicates/content_hash.h"
#include "duplicates/file_group.h"

namespace tandrel {

struct HashCacheEntry {
  FileState key;
  std::uint64_t last_used = 0;  // seconds since the epoch
  bool has_head_tail = false;
  bool has_digest = false;
  std::uint64_t head_tail = 0;
  ContentDigest digest{};
};

inline constexpr std::size_t DEFAULT_HASH_CACHE_ENTRIES = 400'000;

// The cache file's bytes, and back. parse gives nothing for anything but a whole, intact file
// of this version with at most `max_entries` entries.
std::string serialize_hash_cache(const std::vector<HashCacheEntry>& entries);
std::optional<std::vector<HashCacheEntry>> parse_hash_cache(std::string_view bytes,
                                                            std::size_t max_entries);

class HashCache {
 public:
  explicit HashCache(std::string file_path, std::size_t max_entries = DEFAULT_HASH_CACHE_ENTRIES);

  // $XDG_CACHE_HOME/tandrel/duplicate-hashes (else ~/.cache/...); empty when neither is known.
  static std::string default_path();

  // Reads the file; a missing, damaged or hostile one leaves the cache empty (and is replaced
  // at the next save). True when entries were read.
  bool load();
  bool load_tried() const { return load_tried_; }
  const HashCacheEntry* find(const FileState& key) const;
  // What one run learned of one file, given once per file (a file narrowed and then read whole
  // gives both at once: one entry, not two). `expect_learned` sizes the new entries up front.
  void expect_learned(std::size_t files) { added_.reserve(added_.size() + files); }
  void remember(const FileState& key, const std::uint64_t* head_tail, const ContentDigest* digest);
  // Writes the file atomically; false (with a Japanese `error`) when it could not be written.
  // A run that added nothing and used only entries already marked as used within the last day
  // leaves the file as it is: rewriting it would only move those marks by hours.
  bool save(std::string* error = nullptr);

  std::size_t size() const { return entries_.size(); }
  const std::string& file_path() const { return file_path_; }

 private:
  HashCacheEntry& entry_for(const FileState& key);

  std::string file_path_;
  std::size_t max_entries_;
  std::uint64_t now_;
  std::vector<HashCacheEntry> entries_;  // sorted by key after load
  std::vector<HashCacheEntry> added_;    // new this run, merged at save
  mutable bool marks_moved_ = false;     // an entry's last use moved by a day or more
  bool loaded_ = false;                  // the file on disk holds entries_ as they are
  bool load_tried_ = false;
};

}  // namespace tandrel
