/*
 * Keeps picture fingerprints keyed by file state in one file: a header (magic, version, entry
 * size, count), fixed-size entries, then a SHA-256 of everything before it. load() checks the
 * whole file and keeps its entries sorted by key without duplicates, so find() can binary search
 * them. remember() only queues new entries. save() merges the queued entries over the loaded ones,
 * trims the result to the entry limit by latest use, writes it atomically and then adopts it as
 * the loaded set. Every stamp written is the time the cache object was made.
 */
#include "similar/fingerprint_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <QByteArray>
#include <QString>
#include <openssl/evp.h>

#include "core/atomic_file.h"
#include "duplicates/cache_file_bytes.h"
#include "platform/user_cache_folder.h"

namespace tandrel {
namespace {

using cache_bytes::get32;
using cache_bytes::get64;
using cache_bytes::put32;
using cache_bytes::put64;

constexpr char MAGIC[8] = {'T', 'N', 'D', 'R', 'S', 'I', 'M', 'F'};
constexpr std::uint32_t VERSION = 1;
// Magic 8 bytes, version 4, entry size 4, entry count 8.
constexpr std::size_t HEADER_BYTES = 8 + 4 + 4 + 8;
// The file state fills the first 40 bytes of an entry, followed by the last use and four
// fingerprint words.
constexpr std::size_t ENTRY_BYTES = 10 * 8;
constexpr std::size_t CHECKSUM_BYTES = 32;

std::string checksum(std::string_view bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr);
  // Keeps 32 bytes, the full length of a SHA-256 digest.
  return std::string(reinterpret_cast<const char*>(sum), CHECKSUM_BYTES);
}

bool key_less(const FingerprintCacheEntry& a, const FingerprintCacheEntry& b) {
  return cache_bytes::file_state_less(a.key, b.key);
}

}  // namespace

std::string serialize_fingerprint_cache(const std::vector<FingerprintCacheEntry>& entries) {
  std::string out;
  out.reserve(HEADER_BYTES + entries.size() * ENTRY_BYTES + CHECKSUM_BYTES);
  out.append(MAGIC, sizeof MAGIC);
  put32(out, VERSION);
  // The entry size is stored so that parse refuses a file written with a different entry layout.
  put32(out, std::uint32_t(ENTRY_BYTES));
  put64(out, entries.size());
  for (const FingerprintCacheEntry& entry : entries) {
    cache_bytes::put_file_state(out, entry.key);
    put64(out, entry.last_used);
    put64(out, entry.fingerprint.dct);
    put64(out, entry.fingerprint.diff);
    put64(out, entry.fingerprint.mirrored_dct);
    put64(out, entry.fingerprint.mirrored_diff);
  }
  out += checksum(out);
  return out;
}

std::optional<std::vector<FingerprintCacheEntry>> parse_fingerprint_cache(std::string_view bytes,
                                                                          std::size_t max_entries) {
  if (bytes.size() < HEADER_BYTES + CHECKSUM_BYTES) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (std::memcmp(data, MAGIC, sizeof MAGIC) != 0 || get32(data + 8) != VERSION ||
      get32(data + 12) != ENTRY_BYTES)
    return std::nullopt;
  const std::uint64_t count = get64(data + 16);
  // The count limit and the exact length are checked before any hashing, so a truncated or padded
  // file is refused cheaply.
  if (count > max_entries || bytes.size() != HEADER_BYTES + count * ENTRY_BYTES + CHECKSUM_BYTES)
    return std::nullopt;
  const std::size_t body = bytes.size() - CHECKSUM_BYTES;
  // Any changed byte in the header or the entries makes the digest differ, and the whole file is
  // refused rather than partly trusted.
  if (checksum(bytes.substr(0, body)) != bytes.substr(body)) return std::nullopt;
  std::vector<FingerprintCacheEntry> entries;
  entries.reserve(std::size_t(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char* in = data + HEADER_BYTES + i * ENTRY_BYTES;
    FingerprintCacheEntry entry;
    entry.key = cache_bytes::get_file_state(in);
    entry.last_used = get64(in + 40);
    entry.fingerprint = {get64(in + 48), get64(in + 56), get64(in + 64), get64(in + 72)};
    entries.push_back(entry);
  }
  return entries;
}

FingerprintCache::FingerprintCache(std::string file_path, std::size_t max_entries)
    : file_path_(std::move(file_path)),
      max_entries_(std::max<std::size_t>(1, max_entries)),
      now_(std::uint64_t(std::time(nullptr))) {}

std::string FingerprintCache::default_path() {
  const std::string base = user_cache_folder();
  // Empty when no user cache folder is known; load() and save() then return false.
  return base.empty() ? base : base + "/tandrel/picture-fingerprints";
}

bool FingerprintCache::load() {
  entries_.clear();
  added_.clear();
  if (file_path_.empty()) return false;
  const std::optional<std::string> bytes =
      cache_bytes::read_cache_file(file_path_, HEADER_BYTES + max_entries_ * ENTRY_BYTES + CHECKSUM_BYTES);
  if (!bytes) return false;
  std::optional<std::vector<FingerprintCacheEntry>> parsed = parse_fingerprint_cache(*bytes, max_entries_);
  if (!parsed) return false;
  entries_ = std::move(*parsed);
  // Sorted for find()'s lower_bound; std::unique then keeps one entry per key.
  std::sort(entries_.begin(), entries_.end(), key_less);
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const auto& a, const auto& b) { return a.key == b.key; }),
                 entries_.end());
  // A valid file with no entries also returns false.
  return !entries_.empty();
}

std::optional<PictureFingerprint> FingerprintCache::find(const FileState& key) {
  FingerprintCacheEntry probe;
  probe.key = key;
  auto found = std::lower_bound(entries_.begin(), entries_.end(), probe, key_less);
  if (found == entries_.end() || !(found->key == key)) return std::nullopt;
  found->last_used = now_;  // used this run: kept ahead of the entries nobody asked for
  return found->fingerprint;
}

void FingerprintCache::remember(const FileState& key, const PictureFingerprint& fingerprint) {
  // A remembered entry is not seen by find() until save() has merged it.
  added_.push_back({key, now_, fingerprint});
}

bool FingerprintCache::save(std::string* error) {
  if (file_path_.empty()) return false;
  // The newest word on a key wins: added entries first, then the loaded ones they replace.
  std::stable_sort(added_.begin(), added_.end(), key_less);
  // Reversing the stable sort puts the latest remembered entry of a key first. For example,
  // remember(k, A) then remember(k, B) gives B, A. Loaded entries come after, and the stable sort
  // keeps that order, so unique keeps B.
  std::vector<FingerprintCacheEntry> merged(added_.rbegin(), added_.rend());
  merged.insert(merged.end(), entries_.begin(), entries_.end());
  std::stable_sort(merged.begin(), merged.end(), key_less);
  merged.erase(std::unique(merged.begin(), merged.end(),
                           [](const auto& a, const auto& b) { return a.key == b.key; }),
               merged.end());
  // Over the limit, the entries used most recently stay. The stable sort keeps key order among
  // equal times, and the final sort restores key order for find().
  if (merged.size() > max_entries_) {
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.last_used > b.last_used; });
    merged.resize(max_entries_);
    std::sort(merged.begin(), merged.end(), key_less);
  }
  // The folder is everything before the last slash of the path.
  const std::string folder = file_path_.substr(0, file_path_.rfind('/'));
  if (!folder.empty() && !cache_bytes::make_private_folders(folder)) {
    if (error) *error = "キャッシュのフォルダを作れません: " + folder;
    return false;
  }
  const std::string bytes = serialize_fingerprint_cache(merged);
  QString why;
  if (!write_file_atomically(file_path_, QByteArray(bytes.data(), qsizetype(bytes.size())), &why)) {
    if (error) *error = "画像の指紋のキャッシュを保存できません: " + why.toStdString();
    return false;
  }
  // The merged list is already sorted and unique, so find() works on it without another load.
  entries_ = std::move(merged);
  added_.clear();
  return true;
}

}  // namespace tandrel
