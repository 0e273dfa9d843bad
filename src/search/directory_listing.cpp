/*
 * Reads raw getdents64 records into a per-thread buffer, copies each name with its NUL into one
 * string, and notes its offset, inode and type in a RawEntry. The entries are then inode-sorted
 * batch by batch like fts, entries of unknown type are resolved with fstatat, and only regular
 * files and folders become listing entries. The two test hooks live in function-local statics and
 * are fetched once per listing.
 */
#include "search/directory_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tandrel {
namespace {

constexpr long TMPFS_MAGIC_NUMBER = 0x01021994;
constexpr long NFS_MAGIC_NUMBER = 0x6969;
constexpr long CIFS_MAGIC_NUMBER = 0xFF534D42;

// `offset` and `length` locate the name in `names`; the inode serves only for the fts sort.
struct RawEntry {
  uint32_t offset;
  uint32_t length;
  ino_t inode;
  unsigned char type;  // DT_*
};

// The kernel's record layout, read through reinterpret_cast; `d_reclen` is the step to the next
// record, and `d_name` ends with a NUL.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

bool is_dot_or_dot_dot(const char* name) {
  // Only the exact names "." and ".." match; ".x" and "..." do not.
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// fts asks the file system type the same way; an unknown type sorts.
bool inode_sort_may_help(int fd) {
  struct statfs info;
  // When fstatfs fails, the batch is sorted, as for an unknown type.
  if (fstatfs(fd, &info) != 0) return true;
  // Comparing the low 32 bits means a type sign-extended into long still equals a constant above
  // 2^31, such as the CIFS one.
  const long type = long(info.f_type) & 0xFFFFFFFFL;
  return type != TMPFS_MAGIC_NUMBER && type != NFS_MAGIC_NUMBER && type != CIFS_MAGIC_NUMBER;
}

void order_like_fts(int fd, std::vector<RawEntry>& raw) {
  bool may_help_known = false;
  bool may_help = false;
  // 250,000 entries give batches of 100,000, 100,000 and 50,000, each sorted on its own; a folder
  // of 5,000 is never sorted. fstatfs runs at most once, and only when a batch is large enough to
  // sort.
  for (size_t start = 0; start < raw.size(); start += FTS_BATCH_ENTRIES) {
    const size_t end = std::min(raw.size(), start + FTS_BATCH_ENTRIES);
    if (end - start <= FTS_INODE_SORT_THRESHOLD) continue;
    if (!may_help_known) {
      may_help = inode_sort_may_help(fd);
      may_help_known = true;
    }
    if (!may_help) return;
    // stable_sort keeps the read order among equal inode numbers.
    std::stable_sort(raw.begin() + long(start), raw.begin() + long(end),
                     [](const RawEntry& a, const RawEntry& b) { return a.inode < b.inode; });
  }
}

ListingFaultHook& fault_hook() {
  static ListingFaultHook hook;
  return hook;
}

ListingRecordsHook& records_hook() {
  static ListingRecordsHook hook;
  return hook;
}

}  // namespace

void set_listing_fault_hook(ListingFaultHook hook) { fault_hook() = std::move(hook); }
void set_listing_records_hook(ListingRecordsHook hook) { records_hook() = std::move(hook); }
bool listing_hooks_installed() { return bool(fault_hook()) || bool(records_hook()); }

DirectoryListing read_listing(int fd, ListingProblems& problems, const std::atomic<bool>& cancelled) {
  // One per thread, not one per folder: clearing 64 KiB for each of 50,000 folders shows.
  thread_local std::vector<char> buffer(64 * 1024);
  std::vector<RawEntry> raw;
  std::string names;
  const ListingFaultHook& hook = fault_hook();
  const ListingRecordsHook& change_records = records_hook();
  // The relaxed load is enough because only the flag itself is read; cancelling stops at the next
  // read, and what was read so far is kept.
  for (int reads = 0; !cancelled.load(std::memory_order_relaxed); ++reads) {
    if (hook) {
      if (const int fault = hook(fd, reads)) {
        problems.read_error = fault;
        break;
      }
    }
    // Fills up to 64 KiB with whole records; 0 means the folder is exhausted.
    const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problems.read_error = errno;
      break;
    }
    if (n == 0) break;
    // Called before parsing, so a hook may rewrite d_ino, d_type or d_reclen of these records.
    if (change_records) change_records(fd, buffer.data(), size_t(n));
    for (long pos = 0; pos < n;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + pos);
      // pos advances before the skip below, so `continue` still moves to the next record.
      pos += entry->d_reclen;
      // An entry without an inode is no file (a deleted one some file systems still list):
      // readdir never hands it out, so find never sees it.
      if (entry->d_ino == 0 || is_dot_or_dot_dot(entry->d_name)) continue;
      const size_t length = std::strlen(entry->d_name);
      // The offset is taken before the append; the append copies the trailing NUL too, so c_name
      // gives a C string.
      raw.push_back({uint32_t(names.size()), uint32_t(length), ino_t(entry->d_ino), entry->d_type});
      names.append(entry->d_name, length + 1);
    }
  }
  // The sort moves RawEntry values only; their offsets into `names` stay valid.
  order_like_fts(fd, raw);

  DirectoryListing listing;
  listing.entries.reserve(raw.size());
  for (const RawEntry& entry : raw) {
    unsigned char type = entry.type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      // The name is relative to `fd`; a failed lookup is recorded with its errno and the entry is
      // left out.
      if (fstatat(fd, names.data() + entry.offset, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        problems.untyped_entries.emplace_back(std::string(names.data() + entry.offset, entry.length),
                                              errno);
        continue;
      }
      // Links, sockets and other types become DT_UNKNOWN and are dropped below.
      type = S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_REG) {
      listing.entries.push_back({entry.offset, entry.length, DirectoryListing::Kind::File});
    } else if (type == DT_DIR) {
      listing.entries.push_back({entry.offset, entry.length, DirectoryListing::Kind::Folder});
    }
  }
  // `names` also holds the names of entries that were left out; only `entries` points into it.
  listing.names = std::move(names);
  return listing;
}

}  // namespace tandrel
