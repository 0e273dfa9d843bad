/*
 * Turns a tree of folder records into a flat byte form and back, and keeps the latest decoded
 * trees in a small process-wide list. Encoding runs encode_body twice, first through a counting
 * Sink to learn the size and then into a block of that size, and finishes with a checksum of
 * everything written. Decoding checks the checksum, header, owner and key before decode_node reads
 * the folders in the same pre-order the encoder wrote. Decoded entries go into a shared EntryArena
 * while their names stay in the caller's block. recorded_folder and keep_folder_record share the
 * Store list under its mutex.
 */
#include "search/folder_record.h"

#include <cstdlib>
#include <string_view>

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace tandrel {
namespace {

// Compared byte for byte at the start of every record; a file that does not begin with these eight
// bytes is not decoded.
constexpr char MAGIC[8] = {'T', 'N', 'D', 'F', 'R', 'E', 'C', '\n'};
// A record written with any other version is rejected whole rather than read in part.
constexpr uint32_t FORMAT_VERSION = 2;
// Longer than any name a trusted file system keeps (255 bytes), shorter than anything absurd.
constexpr size_t MAX_NAME_BYTES = 1024;
// The store's length limit: keep_folder_record drops the oldest entry once the list grows past
// this.
constexpr size_t KEPT_SEARCH_FOLDERS = 8;

// The first byte of each encoded folder; TAG_NONE stands in for a child with no record, so its
// sub-folders' slots still line up.
enum : uint8_t { TAG_NONE = 0, TAG_UNTRUSTED = 1, TAG_TRUSTED = 2 };

}  // namespace

uint64_t FolderRecordChecksum::rotate_left(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// Catches damage, not tampering: the file lives in the user's own cache, and whatever it says is
// checked against the folders themselves before it is believed. Four independent lanes, so that
// the multiplications of neighbouring words overlap.
FolderRecordChecksum::FolderRecordChecksum(size_t size)
    : size_(size), lanes_{0x9E3779B97F4A7C15ull ^ size, MIX, SPREAD, MIX ^ SPREAD} {}

// Only whole 32-byte blocks are summed here, and done_ remembers how far it got, so later calls
// with more bytes resume there. Bytes past size_ are never read.
void FolderRecordChecksum::advance(const char* bytes, size_t available) {
  if (available > size_) available = size_;
  for (; done_ + 32 <= available; done_ += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, bytes + done_ + 8 * lane, 8);
      lanes_[lane] = rotate_left(lanes_[lane] + word * SPREAD, 31) * MIX;
    }
  }
}

// Finishes the 32-byte blocks, then folds the lanes and sums what is left, 8 bytes at a time and
// then one byte at a time. With size 45: the lanes take bytes 0–31, one word takes 32–39 and the
// byte loop takes 40–44.
uint64_t FolderRecordChecksum::finish(const char* bytes) {
  advance(bytes, size_);
  uint64_t hash = rotate_left(lanes_[0], 1) + rotate_left(lanes_[1], 7) + rotate_left(lanes_[2], 12) +
                  rotate_left(lanes_[3], 18);
  size_t i = done_;
  for (; i + 8 <= size_; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ (word * SPREAD));
    hash = rotate_left(hash, 31) * MIX;
  }
  for (; i < size_; ++i) hash = (hash ^ uint8_t(bytes[i])) * 0x100000001B3ull;
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  return hash ^ (hash >> 32);
}

namespace {

uint64_t checksum(std::string_view bytes) { return FolderRecordChecksum(bytes.size()).finish(bytes.data()); }

// Where an encoded record goes: only counted, or written into a block of exactly the size
// counted before.
class Sink {
 public:
  // With no output pointer it only counts, so the same encode_body run twice gives the same size,
  // and the second run fills exactly the block the first one measured.
  explicit Sink(char* out = nullptr) : out_(out) {}
  void append(const void* bytes, size_t size) {
    if (out_) std::memcpy(out_ + size_, bytes, size);
    size_ += size;
  }
  template <typename T>
  void put(T value) {
    append(&value, sizeof value);
  }
  size_t size() const { return size_; }

 private:
  char* out_;
  size_t size_ = 0;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool get(T& value) {
    // pos_ never passes the end, so this subtraction cannot wrap. A read that would overrun fails
    // and leaves pos_ where it was.
    if (bytes_.size() - pos_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + pos_, sizeof value);
    pos_ += sizeof value;
    return true;
  }
  bool take(size_t size, std::string_view& out) {
    if (bytes_.size() - pos_ < size) return false;
    out = bytes_.substr(pos_, size);
    pos_ += size;
    return true;
  }
  size_t left() const { return bytes_.size() - pos_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Layout of one folder: tag, identity and times, entry count, total name bytes, then 3 bytes per
// entry (a 16-bit length and a kind byte), then every name followed by its NUL.
void encode_node(Sink& out, const FolderRecord& record) {
  out.put(uint8_t(record.trusted ? TAG_TRUSTED : TAG_UNTRUSTED));
  out.put(record.device);
  out.put(record.inode);
  out.put(record.modified_ns);
  out.put(record.changed_ns);
  const DirectoryListing& listing = *record.listing;
  out.put(uint32_t(listing.entries.size()));
  size_t name_bytes = 0;
  for (const auto& entry : listing.entries) name_bytes += entry.length + 1;
  out.put(uint32_t(name_bytes));
  for (const auto& entry : listing.entries) {
    out.put(uint16_t(entry.length));
    out.put(uint8_t(entry.kind == DirectoryListing::Kind::Folder ? 1 : 0));
  }
  for (const auto& entry : listing.entries) out.append(listing.c_name(entry), entry.length + 1);
}

// Header first, then the root and its descendants. Each folder's children follow it directly, one
// slot per child, which is the order decode_folder_record expects.
void encode_body(Sink& out, const std::string& key, const RecordOwner& owner, const FolderRecord& record) {
  out.append(MAGIC, sizeof MAGIC);
  out.put(FORMAT_VERSION);
  out.put(owner.uid);
  out.put(owner.gid);
  out.put(owner.groups);
  out.put(uint32_t(key.size()));
  out.append(key.data(), key.size());
  // Pre-order without recursion: trees deeper than PATH_MAX are walked too.
  struct Frame {
    const FolderRecord* record;
    size_t next = 0;
  };
  std::vector<Frame> frames;
  encode_node(out, record);
  frames.push_back({&record});
  while (!frames.empty()) {
    // The reference is not used after push_back, which may move the vector's contents.
    Frame& frame = frames.back();
    if (frame.next == frame.record->children.size()) {
      frames.pop_back();
      continue;
    }
    const FolderRecord* child = frame.record->children[frame.next++].get();
    if (!child) {
      out.put(uint8_t(TAG_NONE));
      continue;
    }
    encode_node(out, *child);
    frames.push_back({child});
  }
}

// The entries of a loaded record's folders, in a few large arrays instead of one per folder.
// Held, with the block the names lie in, for as long as a listing of the record is.
class EntryArena {
 public:
  // Holding the block keeps the names that decoded listings point into alive for as long as any
  // listing holds the arena.
  explicit EntryArena(std::shared_ptr<const void> block) : block_(std::move(block)) {}
  // Room for `count` entries side by side; they are written before anyone else reads them.
  // `at_most`: how many entries the rest of the record can still hold, this folder's included.
  DirectoryListing::Entry* take(size_t count, size_t at_most) {
    // A new chunk is sized to the larger of this request and the most the rest of the record could
    // still need, capped at CHUNK_ENTRIES. For example, count 10 with at_most 30 allocates 30
    // entries, not 16384.
    if (chunks_.empty() || left_ < count) {
      const size_t size = std::max(count, std::min(CHUNK_ENTRIES, at_most));
      chunks_.push_back(std::make_unique_for_overwrite<DirectoryListing::Entry[]>(size));
      next_ = chunks_.back().get();
      left_ = size;
    }
    DirectoryListing::Entry* taken = next_;
    next_ += count;
    left_ -= count;
    return taken;
  }

 private:
  static constexpr size_t CHUNK_ENTRIES = 16384;  // 192 KiB: little room left unused at the end
  std::shared_ptr<const void> block_;
  std::vector<std::unique_ptr<DirectoryListing::Entry[]>> chunks_;
  DirectoryListing::Entry* next_ = nullptr;
  size_t left_ = 0;
};

// Reads one folder's own part; its sub-folders follow it. Null with `ok` set for a folder
// recorded as unknown. The names stay where they are, in the block the arena holds; the
// entries go to the arena.
std::shared_ptr<FolderRecord> decode_node(Reader& in, const std::shared_ptr<EntryArena>& arena, bool& ok) {
  ok = false;
  uint8_t tag;
  if (!in.get(tag) || tag > TAG_TRUSTED) return nullptr;
  if (tag == TAG_NONE) {
    ok = true;
    return nullptr;
  }
  auto record = std::make_shared<FolderRecord>();
  record->trusted = tag == TAG_TRUSTED;
  uint32_t count, name_bytes;
  if (!in.get(record->device) || !in.get(record->inode) || !in.get(record->modified_ns) ||
      !in.get(record->changed_ns) || !in.get(count) || !in.get(name_bytes)) {
    return nullptr;
  }
  // The count limit comes before any allocation, so a damaged count cannot request a huge arena
  // chunk.
  if (count > MAX_RECORDED_ENTRIES || size_t(count) * 3 > in.left()) return nullptr;
  std::string_view kinds;
  if (!in.take(size_t(count) * 3, kinds)) return nullptr;
  std::string_view names;
  if (!in.take(name_bytes, names)) return nullptr;
  // One NUL per name, each checked below to end its name, leaves none inside a name.
  if (size_t(std::count(names.begin(), names.end(), '\0')) != count ||
      names.find('/') != std::string_view::npos) {
    return nullptr;
  }
  // Every entry takes at least 5 bytes: its length and kind, a name of one byte and its NUL.
  DirectoryListing::Entry* entries = arena->take(count, count + in.left() / 5);
  size_t offset = 0;
  size_t folders = 0;
  for (size_t i = 0; i < count; ++i) {
    uint16_t length;
    std::memcpy(&length, kinds.data() + i * 3, 2);
    const uint8_t kind = uint8_t(kinds[i * 3 + 2]);
    // Each name must be 1 to MAX_NAME_BYTES long, lie within the name block and end exactly at its
    // NUL. Together with the NUL count above, this rules out NULs inside names.
    if (kind > 1 || length == 0 || length > MAX_NAME_BYTES || offset + length + 1 > names.size() ||
        names[offset + length] != '\0') {
      return nullptr;
    }
    // Rejects the names "." and "..", which no real entry can have and which descend would
    // otherwise follow.
    if (length <= 2 && names[offset] == '.' && (length == 1 || names[offset + 1] == '.')) return nullptr;
    entries[i] = {uint32_t(offset), length, kind ? DirectoryListing::Kind::Folder : DirectoryListing::Kind::File};
    folders += kind;
    offset += length + 1;
  }
  // Every byte of the name block must belong to some name; stray bytes after the last NUL fail the
  // record.
  if (offset != names.size()) return nullptr;
  auto listing = std::make_shared<DirectoryListing>();
  // Names are not copied; the listing points into the decoded bytes, and `keep` holds the arena
  // that holds that block.
  listing->shared_names = names.data();
  listing->keep = arena;
  listing->entries.view(entries, count);
  record->listing = std::move(listing);
  record->children.reserve(folders);
  ok = true;
  return record;
}

struct Store {
  std::mutex mutex;
  std::list<std::pair<std::string, std::shared_ptr<const FolderRecord>>> kept;  // latest first
};

Store& store() {
  static Store instance;
  return instance;
}

// The record of the folder `rest` (a relative path) below `record`; null when unknown.
std::shared_ptr<const FolderRecord> descend(std::shared_ptr<const FolderRecord> record, std::string_view rest) {
  while (record && !rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    std::shared_ptr<const FolderRecord> next;
    size_t folder = 0;
    for (const auto& entry : record->listing->entries) {
      if (entry.kind != DirectoryListing::Kind::Folder) continue;
      if (record->listing->name(entry) == part) {
        if (folder < record->children.size()) next = record->children[folder];
        break;
      }
      ++folder;
    }
    record = std::move(next);
  }
  return record;
}

}  // namespace

uint64_t folder_record_checksum(std::string_view bytes) { return checksum(bytes); }

bool folder_times_are_trusted(long file_system_type) {
  // Only the low 32 bits are compared, so a type read back as a sign-extended negative long still
  // matches.
  switch (file_system_type & 0xFFFFFFFFL) {
    case 0xEF53:       // ext2, ext3, ext4
    case 0x58465342:   // xfs
    case 0x9123683E:   // btrfs
    case 0xF2F52010:   // f2fs
    case 0x01021994:   // tmpfs
      return true;
    default:
      return false;
  }
}

// For example "/a//b/./c/" becomes "/a/b/c", and with working folder /w the relative "x" becomes
// "/w/x". ".." is refused rather than resolved, because a link in the path could make it mean
// another folder.
std::string record_key_for(const std::string& folder) {
  std::string whole;
  if (folder.empty()) return {};
  if (folder.front() != '/') {
    // A working folder longer than this buffer makes getcwd fail, and the key is then empty.
    std::string cwd(4096, '\0');
    if (!getcwd(cwd.data(), cwd.size())) return {};
    cwd.resize(std::strlen(cwd.c_str()));
    whole = cwd + "/" + folder;
  } else {
    whole = folder;
  }
  std::string key;
  size_t pos = 0;
  while (pos < whole.size()) {
    size_t end = whole.find('/', pos);
    if (end == std::string::npos) end = whole.size();
    const std::string_view part(whole.data() + pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    key.push_back('/');
    key.append(part);
  }
  return key.empty() ? "/" : key;
}

// An exact match is moved to the front of the list so it is the last to be dropped. Otherwise the
// longest kept key that contains `key` and whose tree reaches it supplies the record; such a
// lookup does not reorder the list.
std::shared_ptr<const FolderRecord> recorded_folder(const std::string& key) {
  if (key.empty()) return nullptr;
  Store& kept = store();
  std::lock_guard lock(kept.mutex);
  std::shared_ptr<const FolderRecord> best;
  size_t best_length = 0;
  for (auto it = kept.kept.begin(); it != kept.kept.end(); ++it) {
    const std::string& outer = it->first;
    if (outer == key) {
      kept.kept.splice(kept.kept.begin(), kept.kept, it);
      return kept.kept.front().second;
    }
    // "/" contains every other key. Any other key must be followed by a slash, so "/ab" is not
    // taken as inside "/a".
    const bool inside = outer == "/" ? key.size() > 1
                                     : key.size() > outer.size() && key.compare(0, outer.size(), outer) == 0 &&
                                           key[outer.size()] == '/';
    if (!inside || outer.size() < best_length) continue;
    // Skips the outer key and its slash. For outer "/a" and key "/a/b/c" that is 3 bytes, leaving
    // "b/c".
    const size_t skip = outer == "/" ? 1 : outer.size() + 1;
    if (auto found = descend(it->second, std::string_view(key).substr(skip))) {
      best = std::move(found);
      best_length = outer.size();
    }
  }
  return best;
}

void keep_folder_record(const std::string& key, std::shared_ptr<const FolderRecord> record) {
  if (key.empty()) return;
  Store& kept = store();
  // Declared before the lock, so it is destroyed after the lock is released and a large tree is
  // not freed while other threads wait.
  std::shared_ptr<const FolderRecord> dropped;  // freed outside the lock
  std::lock_guard lock(kept.mutex);
  for (auto it = kept.kept.begin(); it != kept.kept.end(); ++it) {
    if (it->first == key) {
      dropped = std::move(it->second);
      kept.kept.erase(it);
      break;
    }
  }
  // A null record only removes the key; the new entry goes to the front as the latest.
  if (record) kept.kept.emplace_front(key, std::move(record));
  if (kept.kept.size() > KEPT_SEARCH_FOLDERS) kept.kept.pop_back();
}

void forget_folder_records() {
  // Swapped out under the lock and destroyed after it is released, for the same reason as
  // `dropped` above.
  std::list<std::pair<std::string, std::shared_ptr<const FolderRecord>>> gone;
  std::lock_guard lock(store().mutex);
  gone.swap(store().kept);
}

RecordOwner current_record_owner() {
  RecordOwner owner;
  owner.uid = geteuid();
  owner.gid = getegid();
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? size_t(count) : 0);
  if (count > 0 && getgroups(count, groups.data()) == count) {
    // Sorted so the digest does not depend on the order getgroups lists the groups. With no
    // groups, or when the second call fails, the digest stays 0.
    std::sort(groups.begin(), groups.end());
    std::string bytes(reinterpret_cast<const char*>(groups.data()), groups.size() * sizeof(gid_t));
    owner.groups = checksum(bytes);
  }
  return owner;
}

size_t encoded_folder_record_size(const std::string& key, const RecordOwner& owner, const FolderRecord& record) {
  Sink counter;
  encode_body(counter, key, owner, record);
  // The extra 8 bytes make room for the closing checksum.
  return counter.size() + sizeof(uint64_t);
}

void encode_folder_record_into(char* out, size_t size, const std::string& key, const RecordOwner& owner,
                               const FolderRecord& record) {
  Sink writer(out);
  encode_body(writer, key, owner, record);
  const uint64_t sum = checksum(std::string_view(out, writer.size()));
  // The checksum is written only when the block is exactly the counted size plus 8 bytes.
  if (writer.size() + sizeof sum == size) std::memcpy(out + writer.size(), &sum, sizeof sum);
}

std::string encode_folder_record(const std::string& key, const RecordOwner& owner, const FolderRecord& record) {
  std::string out(encoded_folder_record_size(key, owner, record), '\0');
  encode_folder_record_into(out.data(), out.size(), key, owner, record);
  return out;
}

std::shared_ptr<const FolderRecord> decode_folder_record(std::string_view bytes, const std::string& key,
                                                          const RecordOwner& owner) {
  // The copy is both the `keep` holder and the bytes, so the names outlive the caller's view.
  auto copy = std::make_shared<const std::string>(bytes);
  return decode_folder_record(copy, *copy, key, owner);
}

std::shared_ptr<const FolderRecord> decode_folder_record(const std::shared_ptr<const void>& keep, std::string_view bytes,
                                                          const std::string& key, const RecordOwner& owner,
                                                          const uint64_t* summed) {
  // The last 8 bytes are the checksum, which covers everything before it, magic included. A caller
  // that passes `summed` saves this second pass.
  if (bytes.size() < sizeof MAGIC + 8 || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return nullptr;
  uint64_t stored_sum;
  std::memcpy(&stored_sum, bytes.data() + bytes.size() - 8, 8);
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  if ((summed ? *summed : checksum(body)) != stored_sum) return nullptr;
  Reader in(body.substr(sizeof MAGIC));
  uint32_t version, key_size;
  RecordOwner writer;
  if (!in.get(version) || version != FORMAT_VERSION || !in.get(writer.uid) || !in.get(writer.gid) ||
      !in.get(writer.groups) || !in.get(key_size)) {
    return nullptr;
  }
  // Another user, or the same user with other groups, may be let into other folders.
  if (writer.uid != owner.uid || writer.gid != owner.gid || writer.groups != owner.groups) return nullptr;
  std::string_view stored_key;
  if (!in.take(key_size, stored_key) || stored_key != key) return nullptr;

  struct Frame {
    FolderRecord* record;
    size_t folders;  // sub-folders still to read
  };
  auto folder_count = [](const FolderRecord& record) {
    return size_t(std::count_if(record.listing->entries.begin(), record.listing->entries.end(),
                                [](const auto& entry) { return entry.kind == DirectoryListing::Kind::Folder; }));
  };
  const auto arena = std::make_shared<EntryArena>(keep);
  bool ok;
  // A root tagged as unknown also yields null, so a record must have at least one real folder.
  std::shared_ptr<FolderRecord> root = decode_node(in, arena, ok);
  if (!root) return nullptr;
  std::vector<Frame> frames{{root.get(), folder_count(*root)}};
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.folders == 0) {
      frames.pop_back();
      continue;
    }
    --frame.folders;
    // Each frame reads exactly as many nodes as its listing has folder entries. An unknown child
    // fills its slot with null and opens no frame of its own.
    std::shared_ptr<FolderRecord> child = decode_node(in, arena, ok);
    if (!ok) return nullptr;
    frame.record->children.push_back(child);
    if (child) frames.push_back({child.get(), folder_count(*child)});
  }
  // Bytes left after the last expected folder mean the record does not match its own counts.
  if (in.left() != 0) return nullptr;
  return root;
}

// Walks with an explicit stack so deep trees do not recurse. Name bytes exclude the NULs, and null
// children are not counted as folders.
RecordSize measure_folder_record(const FolderRecord& record) {
  RecordSize size;
  std::vector<const FolderRecord*> left{&record};
  while (!left.empty()) {
    const FolderRecord* next = left.back();
    left.pop_back();
    ++size.folders;
    size.entries += next->listing->entries.size();
    for (const auto& entry : next->listing->entries) size.name_bytes += entry.length;
    for (const auto& child : next->children) {
      if (child) left.push_back(child.get());
    }
  }
  return size;
}

bool folder_records_switched_on() {
  const char* value = std::getenv("TANDREL_FOLDER_RECORDS");
  // Unset, empty or any value other than exactly "0" leaves records switched on.
  return !(value && std::string_view(value) == "0");
}

}  // namespace tandrel
