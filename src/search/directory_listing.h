#pragma once
// One folder's entries, read with getdents64 from an open descriptor and put in the order in
// which `find` (GNU findutils, through gnulib's fts) hands them out. Plain data: whoever reads a
// folder owns its listing; no locking inside.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

struct DirectoryListing {
  enum class Kind : uint8_t { File, Folder };
  struct Entry {
    uint32_t offset;  // into `names`
    uint32_t length;
    Kind kind;
  };
  // The entries of a listing read here, in a vector of its own; or, for a listing loaded from a
  // record, a view of entries in arrays shared by the record's folders (which `keep` holds), so
  // that a record of many folders loads without an allocation per folder.
  class EntryList {
   public:
    void reserve(size_t count) { owned_.reserve(count); }
    void push_back(const Entry& entry) { owned_.push_back(entry); }
    void view(const Entry* first, size_t count) {
      owned_ = {};
      viewed_ = first;
      viewed_count_ = count;
    }
    const Entry* begin() const { return viewed_ ? viewed_ : owned_.data(); }
    const Entry* end() const { return begin() + size(); }
    size_t size() const { return viewed_ ? viewed_count_ : owned_.size(); }
    bool empty() const { return size() == 0; }
    const Entry& operator[](size_t i) const { return begin()[i]; }
    size_t capacity() const { return owned_.capacity(); }  // what is allocated for them here

   private:
    std::vector<Entry> owned_;
    const Entry* viewed_ = nullptr;
    size_t viewed_count_ = 0;
  };

  std::string names;    // the entries' names back to back, each followed by a NUL
  EntryList entries;    // regular files and folders only, in find's order
  // Instead of `names`, where the names lie in a block shared by many listings (a record read
  // from disk): `shared_names` points into the block that `keep` holds alive.
  const char* shared_names = nullptr;
  std::shared_ptr<const void> keep;

  const char* base() const { return shared_names ? shared_names : names.data(); }
  std::string_view name(const Entry& entry) const { return {base() + entry.offset, entry.length}; }
  const char* c_name(const Entry& entry) const { return base() + entry.offset; }
  size_t bytes() const { return names.capacity() + entries.capacity() * sizeof(Entry); }
};

// What went wrong while listing one folder; the entries read before a failure are kept.
struct ListingProblems {
  int read_error = 0;  // errno of a failed getdents64; 0 when the listing is complete
  std::vector<std::pair<std::string, int>> untyped_entries;  // names fstatat failed on, errno
};

// fts hands out entries in batches of 100,000 in the file system's order, and sorts a batch of
// more than 10,000 by inode number unless the folder lies on tmpfs, NFS or CIFS.
inline constexpr size_t FTS_BATCH_ENTRIES = 100000;
inline constexpr size_t FTS_INODE_SORT_THRESHOLD = 10000;

// Reads every entry of the folder open as `fd` except "." and ".." and those whose inode number
// is 0 (the C library's readdir skips them, and so does find), resolves entries of unknown
// type with fstatat (never following links), keeps regular files and folders, and orders them
// like fts. Gives up early, keeping what it has, once `cancelled` is set.
DirectoryListing read_listing(int fd, ListingProblems& problems, const std::atomic<bool>& cancelled);

// Test seam: asked before each read of a folder's entries with the folder's descriptor and how
// many reads of it came before; a non-zero result is taken as that read's errno. Set it only
// while no folder is being read: the walker's threads call it without a lock.
using ListingFaultHook = std::function<int(int fd, int reads_before)>;
void set_listing_fault_hook(ListingFaultHook hook);

// Test seam: handed the raw records (struct linux_dirent64, back to back) of each successful
// read of a folder's entries before they are looked at, to change in place as a file system
// might have given them. Same threading rule as the fault hook.
using ListingRecordsHook = std::function<void(int fd, char* records, size_t bytes)>;
void set_listing_records_hook(ListingRecordsHook hook);

// True while either seam is set: a walk then reads every folder, so the seams see every read.
bool listing_hooks_installed();

}  // namespace tandrel
