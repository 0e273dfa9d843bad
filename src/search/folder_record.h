#pragma once
// What a walk read, kept for the next search of the same folder: per folder its identity, its
// modification and change times and its listing. A folder whose identity and times are the same
// at the next search gives its recorded listing without being read; any other is read again.
// Records are immutable once made and shared between searches (shared_ptr<const>), so any
// thread may read one; the store of the latest record per search folder has its own lock.

#include "search/directory_listing.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

struct FolderRecord {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;  // since the epoch
  int64_t changed_ns = 0;
  // False when the listing may not be given without reading the folder (its times were too
  // close to the moment it was read, or its file system does not keep folder times reliably);
  // the listing is then kept only to find its sub-folders' records by name.
  bool trusted = false;
  std::shared_ptr<const DirectoryListing> listing;
  // One per folder entry of `listing`, in order; null where nothing is recorded.
  std::vector<std::shared_ptr<const FolderRecord>> children;
};

// A folder over this many entries is not recorded.
inline constexpr size_t MAX_RECORDED_ENTRIES = 10000000;
// A folder whose times are less than this much older than the moment it was read may still
// change within the same clock tick without its times moving.
inline constexpr int64_t RECENT_CHANGE_NS = 2000000000;

// True for the file system types known to update a folder's times on every change of its entries
// (statfs f_type): ext2/3/4, xfs, btrfs, f2fs and tmpfs.
bool folder_times_are_trusted(long file_system_type);

// The text under which a search folder's record is kept: the folder made absolute against the
// working folder, with "." parts and repeated or trailing slashes removed. Empty (nothing is
// recorded) when it holds a ".." part or the working folder is unknown.
std::string record_key_for(const std::string& folder);

// The process-wide store: the latest record per search folder, a few search folders at most.
// For a folder with no record of its own, the record of the folder inside a recorded one.
std::shared_ptr<const FolderRecord> recorded_folder(const std::string& key);
void keep_folder_record(const std::string& key, std::shared_ptr<const FolderRecord> record);
void forget_folder_records();  // for tests

// Records are used unless TANDREL_FOLDER_RECORDS=0 is set (every walk then reads every folder,
// as for measurements of the walk itself).
bool folder_records_switched_on();

// The compact form of a record on disk: header (magic, version, who wrote it, the key), then the
// folders in pre-order, then a checksum over everything before it.
struct RecordOwner {
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint64_t groups = 0;  // a digest of the supplementary groups
};
RecordOwner current_record_owner();

std::string encode_folder_record(const std::string& key, const RecordOwner& owner, const FolderRecord& record);
// The same in two steps, for a block the caller provides: its size, then the bytes.
size_t encoded_folder_record_size(const std::string& key, const RecordOwner& owner, const FolderRecord& record);
void encode_folder_record_into(char* out, size_t size, const std::string& key, const RecordOwner& owner,
                               const FolderRecord& record);

// Reads what encode_folder_record wrote; nothing when the bytes are damaged, truncated, of
// another version, for another key or owner, or describe names no folder can hold.
std::shared_ptr<const FolderRecord> decode_folder_record(std::string_view bytes, const std::string& key,
                                                          const RecordOwner& owner);
// The same, with the listings' names left in `bytes`, which lie in the block `keep` holds, and
// their entries in a few arrays shared by all folders of the record. `summed`: the checksum of all of `bytes` but the last 8, when the caller made it while
// reading them (see FolderRecordChecksum).
std::shared_ptr<const FolderRecord> decode_folder_record(const std::shared_ptr<const void>& keep, std::string_view bytes,
                                                          const std::string& key, const RecordOwner& owner,
                                                          const uint64_t* summed = nullptr);

// The checksum of `size` bytes, made a piece at a time as they arrive: each piece is summed
// while it is still in the processor's cache, instead of the whole record read again afterwards.
class FolderRecordChecksum {
 public:
  explicit FolderRecordChecksum(size_t size);
  // The first `available` bytes of `bytes` are there; sums what it can of them.
  void advance(const char* bytes, size_t available);
  // All `size` bytes are there.
  uint64_t finish(const char* bytes);

 private:
  static constexpr uint64_t MIX = 0x9E3779B185EBCA87ull;
  static constexpr uint64_t SPREAD = 0xC2B2AE3D27D4EB4Full;
  static uint64_t rotate_left(uint64_t value, int bits);
  size_t size_;
  size_t done_ = 0;
  uint64_t lanes_[4];
};

// The checksum that closes a record file (over every byte before it); for the fuzz target,
// which seals what it is given so that the parser behind the checksum is reached.
uint64_t folder_record_checksum(std::string_view bytes);

// Counts for measurements and tests.
struct RecordSize {
  size_t folders = 0;
  size_t entries = 0;
  size_t name_bytes = 0;
};
RecordSize measure_folder_record(const FolderRecord& record);

}  // namespace tandrel
