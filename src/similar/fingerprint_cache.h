#pragma once
// The similar-picture check's memory of fingerprints between runs, in $XDG_CACHE_HOME/tandrel/,
// keyed like the duplicate check's hashes (device, inode, size, modification and change time to
// the nanosecond), so that a second run decodes nothing that has not changed. Versioned and
// checksummed; a damaged, foreign or oversized file is ignored and rewritten. Bounded: past the
// limit the entries used longest ago go. Owned by one thread at a time (the check's coordinator).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicates/file_group.h"
#include "similar/picture_fingerprint.h"

namespace tandrel {

struct FingerprintCacheEntry {
  FileState key;
  std::uint64_t last_used = 0;  // seconds since the epoch
  PictureFingerprint fingerprint;
};

inline constexpr std::size_t DEFAULT_FINGERPRINT_CACHE_ENTRIES = 1'000'000;

std::string serialize_fingerprint_cache(const std::vector<FingerprintCacheEntry>& entries);
// Nothing for anything but a whole, intact file of this version with at most `max_entries`.
std::optional<std::vector<FingerprintCacheEntry>> parse_fingerprint_cache(std::string_view bytes,
                                                                          std::size_t max_entries);

class FingerprintCache final {
 public:
  explicit FingerprintCache(std::string file_path,
                            std::size_t max_entries = DEFAULT_FINGERPRINT_CACHE_ENTRIES);

  // $XDG_CACHE_HOME/tandrel/picture-fingerprints (else ~/.cache/...); empty when unknown.
  static std::string default_path();

  bool load();
  std::optional<PictureFingerprint> find(const FileState& key);
  void remember(const FileState& key, const PictureFingerprint& fingerprint);
  // Writes the file atomically; false (with a Japanese `error`) when it could not be written.
  bool save(std::string* error = nullptr);

  std::size_t size() const { return entries_.size(); }

 private:
  std::string file_path_;
  std::size_t max_entries_;
  std::uint64_t now_;
  std::vector<FingerprintCacheEntry> entries_;  // sorted by key
  std::vector<FingerprintCacheEntry> added_;
};

}  // namespace tandrel
