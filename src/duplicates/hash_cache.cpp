/*
 * Keeps hashes between runs in one binary file: a fixed header, fixed-size entries, and a SHA-256
 * of everything before it. load reads and sorts the entries, and find looks them up by binary
 * search. Hashes remembered for unknown keys collect in added_ and reach find only after save has
 * merged them, trimmed to the limit and written everything back atomically.
 */
#include "duplicates/hash_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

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

constexpr char MAGIC[8] = {'T', 'N', 'D', 'R', 'D', 'U', 'P', 'H'};
constexpr std::uint32_t VERSION = 1;
constexpr std::size_t HEADER_BYTES = 8 + 4 + 4 + 8;
// Five 64-bit words of file state, then last use, flags and the head-tail hash, followed by the
// 32-byte digest: 96 bytes, at the offsets parse reads.
constexpr std::size_t ENTRY_BYTES = 8 * 8 + 32;
constexpr std::size_t CHECKSUM_BYTES = 32;
// Bits of the flags word; parse refuses a file with any other bit set.
constexpr std::uint64_t FLAG_HEAD_TAIL = 1, FLAG_DIGEST = 2;
// A use marked less than a day after the stored mark does not on its own make save rewrite the
// file.
constexpr std::uint64_t USE_MARK_STEP_SECONDS = 24 * 60 * 60;

ContentDigest checksum(std::string_view bytes) {
  ContentDigest digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

bool key_less(const HashCacheEntry& a, const HashCacheEntry& b) {
  return cache_bytes::file_state_less(a.key, b.key);
}

}  // namespace

namespace {

// The cache file's bytes handed to `sink` in pieces of about 64 KiB, the checksum last: a large
// cache is never held twice in memory.
bool write_hash_cache(const std::vector<HashCacheEntry>& entries,
                      const std::function<bool(std::string_view)>& sink) {
  // 65,536 / 96 gives 682 entries to a piece, or 65,472 bytes.
  constexpr std::size_t PIECE_ENTRIES = 64 * 1024 / ENTRY_BYTES;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sum(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!sum || EVP_DigestInit_ex(sum.get(), EVP_sha256(), nullptr) != 1) return false;
  std::string out;
  out.reserve(HEADER_BYTES + PIECE_ENTRIES * ENTRY_BYTES);
  // Every byte goes into the running checksum before it goes to the sink, so the checksum covers
  // the header and entries exactly as written; a sink that returns false stops the write.
  auto hand_over = [&] {
    EVP_DigestUpdate(sum.get(), out.data(), out.size());
    const bool taken = sink(out);
    out.clear();
    return taken;
  };
  out.append(MAGIC, sizeof MAGIC);
  put32(out, VERSION);
  put32(out, std::uint32_t(ENTRY_BYTES));
  put64(out, entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HashCacheEntry& entry = entries[i];
    cache_bytes::put_file_state(out, entry.key);
    put64(out, entry.last_used);
    put64(out, (entry.has_head_tail ? FLAG_HEAD_TAIL : 0) | (entry.has_digest ? FLAG_DIGEST : 0));
    put64(out, entry.head_tail);
    out.append(reinterpret_cast<const char*>(entry.digest.data()), entry.digest.size());
    // The buffer goes out after every 682nd entry, and the header travels with the first piece.
    if ((i + 1) % PIECE_ENTRIES == 0 && !hand_over()) return false;
  }
  // The remainder, or the header alone when there are no entries.
  if (!out.empty() && !hand_over()) return false;
  ContentDigest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(sum.get(), digest.data(), &length) != 1) return false;
  return sink(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace

std::string serialize_hash_cache(const std::vector<HashCacheEntry>& entries) {
  std::string out;
  out.reserve(HEADER_BYTES + entries.size() * ENTRY_BYTES + CHECKSUM_BYTES);
  write_hash_cache(entries, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

std::optional<std::vector<HashCacheEntry>> parse_hash_cache(std::string_view bytes,
                                                            std::size_t max_entries) {
  if (bytes.size() < HEADER_BYTES + CHECKSUM_BYTES) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (std::memcmp(data, MAGIC, sizeof MAGIC) != 0 || get32(data + 8) != VERSION ||
      get32(data + 12) != ENTRY_BYTES)
    return std::nullopt;
  const std::uint64_t count = get64(data + 16);
  // The count is checked against max_entries before the size, which keeps count * ENTRY_BYTES
  // small. The size must then match exactly: 2 entries need 24 + 192 + 32 = 248 bytes.
  if (count > max_entries ||
      bytes.size() != HEADER_BYTES + count * ENTRY_BYTES + CHECKSUM_BYTES)
    return std::nullopt;
  const std::size_t body = bytes.size() - CHECKSUM_BYTES;
  const ContentDigest sum = checksum(bytes.substr(0, body));
  // Any changed byte before the checksum makes the whole file refused rather than partly read.
  if (std::memcmp(sum.data(), data + body, CHECKSUM_BYTES) != 0) return std::nullopt;
  std::vector<HashCacheEntry> entries;
  entries.reserve(std::size_t(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char* in = data + HEADER_BYTES + i * ENTRY_BYTES;
    const std::uint64_t flags = get64(in + 48);
    if (flags & ~(FLAG_HEAD_TAIL | FLAG_DIGEST)) return std::nullopt;
    HashCacheEntry entry;
    entry.key = cache_bytes::get_file_state(in);
    entry.last_used = get64(in + 40);
    entry.has_head_tail = flags & FLAG_HEAD_TAIL;
    entry.has_digest = flags & FLAG_DIGEST;
    entry.head_tail = get64(in + 56);
    std::memcpy(entry.digest.data(), in + 64, entry.digest.size());
    entries.push_back(entry);
  }
  return entries;
}

HashCache::HashCache(std::string file_path, std::size_t max_entries)
    : file_path_(std::move(file_path)),
      max_entries_(std::max<std::size_t>(1, max_entries)),
      now_(std::uint64_t(std::time(nullptr))) {}

std::string HashCache::default_path() {
  const std::string base = user_cache_folder();
  return base.empty() ? base : base + "/tandrel/duplicate-hashes";
}

bool HashCache::load() {
  // Everything is reset first, so a second load drops what the run added and any pending use
  // marks.
  entries_.clear();
  added_.clear();
  marks_moved_ = false;
  loaded_ = false;
  load_tried_ = true;
  if (file_path_.empty()) return false;
  const std::optional<std::string> bytes = cache_bytes::read_cache_file(
      file_path_, HEADER_BYTES + max_entries_ * ENTRY_BYTES + CHECKSUM_BYTES);
  if (!bytes) return false;
  std::optional<std::vector<HashCacheEntry>> parsed = parse_hash_cache(*bytes, max_entries_);
  if (!parsed) return false;
  entries_ = std::move(*parsed);
  // loaded_ is set even for a file with no entries, while the return value is true only when
  // entries were read.
  loaded_ = true;
  std::sort(entries_.begin(), entries_.end(), key_less);
  // Of two entries with one key, only the first after sorting stays; std::sort is not stable, so
  // which one stays is not fixed.
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const HashCacheEntry& a, const HashCacheEntry& b) {
                               return a.key == b.key;
                             }),
                 entries_.end());
  return !entries_.empty();
}

const HashCacheEntry* HashCache::find(const FileState& key) const {
  HashCacheEntry probe;
  probe.key = key;
  auto found = std::lower_bound(entries_.begin(), entries_.end(), probe, key_less);
  if (found == entries_.end() || !(found->key == key)) return nullptr;
  // Used this run: kept ahead of the entries nobody asked for.
  HashCacheEntry& used = const_cast<HashCacheEntry&>(*found);
  // An entry last marked 30 hours before now_ sets marks_moved_; one marked 5 hours before is
  // marked again, but on its own leaves save nothing to write.
  if (used.last_used + USE_MARK_STEP_SECONDS <= now_) marks_moved_ = true;
  used.last_used = now_;
  return &*found;
}

HashCacheEntry& HashCache::entry_for(const FileState& key) {
  if (const HashCacheEntry* known = find(key)) return const_cast<HashCacheEntry&>(*known);
  HashCacheEntry entry;
  entry.key = key;
  entry.last_used = now_;
  added_.push_back(entry);
  return added_.back();
}

void HashCache::remember(const FileState& key, const std::uint64_t* head_tail,
                         const ContentDigest* digest) {
  if (!head_tail && !digest) return;
  HashCacheEntry& entry = entry_for(key);
  if (head_tail) entry.has_head_tail = true, entry.head_tail = *head_tail;
  if (digest) entry.has_digest = true, entry.digest = *digest;
}

bool HashCache::save(std::string* error) {
  if (file_path_.empty()) return false;
  // A write is skipped only when nothing is new, no mark moved by a day, and the file already
  // holds entries_; a failed or missing load therefore forces a write.
  if (added_.empty() && !marks_moved_ && loaded_) return true;
  // added_ holds one key twice when a caller gave one file's hashes in two calls (entry_for
  // finds only loaded entries): merge those first.
  std::sort(added_.begin(), added_.end(), key_less);
  std::vector<HashCacheEntry> merged;
  merged.reserve(entries_.size() + added_.size());
  for (const HashCacheEntry& entry : added_) {
    // Sorted by key, so the two halves given for one file sit side by side, and the later one adds
    // its hashes to the first.
    if (!merged.empty() && merged.back().key == entry.key) {
      HashCacheEntry& into = merged.back();
      if (entry.has_head_tail) into.has_head_tail = true, into.head_tail = entry.head_tail;
      if (entry.has_digest) into.has_digest = true, into.digest = entry.digest;
    } else {
      merged.push_back(entry);
    }
  }
  // A key in added_ was not in entries_ when entry_for searched there, so merged holds no key
  // twice.
  merged.insert(merged.end(), entries_.begin(), entries_.end());
  // Only `merged` and, below, its bytes are held at once: for a large cache these copies are
  // the check's peak of memory.
  std::vector<HashCacheEntry>().swap(entries_);
  std::vector<HashCacheEntry>().swap(added_);
  // Past the limit the most recently used entries stay, and stable_sort keeps new entries ahead of
  // loaded ones with the same mark: with a limit of 3, marks 9, 5, 9, 2 keep 9, 9, 5.
  if (merged.size() > max_entries_) {
    std::stable_sort(merged.begin(), merged.end(), [](const HashCacheEntry& a, const HashCacheEntry& b) {
      return a.last_used > b.last_used;
    });
    merged.resize(max_entries_);
  }
  std::sort(merged.begin(), merged.end(), key_less);
  const std::string folder = file_path_.substr(0, file_path_.rfind('/'));
  bool written = false;
  if (!folder.empty() && !cache_bytes::make_private_folders(folder)) {
    // On failure the merged entries stay in memory and loaded_ is cleared, so a later save tries
    // again even with nothing new.
    entries_ = std::move(merged);
    loaded_ = false;
    if (error) *error = "キャッシュのフォルダを作れません: " + folder;
    return false;
  }
  QString why;
  AtomicFileStream file;
  // The steps short-circuit: a failed open or write skips commit, and `why` holds the text of the
  // first failure.
  written = file.open(file_path_, &why) &&
            write_hash_cache(merged,
                             [&](std::string_view piece) {
                               return file.write(piece.data(), qint64(piece.size()), &why);
                             }) &&
            file.commit(&why);
  entries_ = std::move(merged);
  if (!written) {
    loaded_ = false;
    if (error) *error = "ハッシュのキャッシュを保存できません: " + why.toStdString();
    return false;
  }
  marks_moved_ = false;
  loaded_ = true;
  return true;
}

}  // namespace tandrel
