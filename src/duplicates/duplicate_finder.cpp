#include "duplicates/duplicate_finder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>

#include "duplicates/content_hash.h"
#include "duplicates/hash_cache.h"

namespace tandrel {

struct DuplicateFinder::Listed {
  std::uint32_t block;
  std::uint32_t offset;  // within the block
  std::uint32_t length;
  FileState identity;
};

namespace {

constexpr unsigned MAX_READERS = 8;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(500);
constexpr const char* SAME_CONTENT_REASON = "内容が同一 (SHA-256 で確認)";
constexpr const char* EMPTY_REASON = "空のファイル";
constexpr std::uint32_t NO_DIGEST = UINT32_MAX;
constexpr std::size_t PATH_BLOCK_BYTES = std::size_t(1) << 20;

// One stored file: the listed paths of one inode (a range of the size-sorted order). Kept small,
// one per file of a size shared with another: its identity is the listed one at `begin`, and a
// digest is held only for the units read whole (slot into the digests).
struct Unit {
  std::uint32_t begin = 0, end = 0;  // into `order`
  std::uint32_t digest_slot = NO_DIGEST;
  bool alive = true;
  bool learned_head_tail = false, learned_digest = false;  // read this run, for the cache
  std::uint64_t head_tail = 0;
};

struct PathPlace {
  std::uint32_t block, offset;
};

// Appends `path` to the last block, or to a new one when it does not fit: blocks never move.
PathPlace store_path(std::vector<std::string>& blocks, std::string_view path) {
  if (blocks.empty() || blocks.back().size() + path.size() > PATH_BLOCK_BYTES) {
    blocks.emplace_back();
    blocks.back().reserve(std::max(PATH_BLOCK_BYTES, path.size()));
  }
  std::string& block = blocks.back();
  const PathPlace place{std::uint32_t(blocks.size() - 1), std::uint32_t(block.size())};
  block.append(path);
  return place;
}

unsigned reader_count(unsigned asked) {
  if (asked > 0) return std::min(asked, MAX_READERS);
  return std::clamp(std::thread::hardware_concurrency(), 2u, MAX_READERS);
}

std::string count_text(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
  return digits;
}

}  // namespace

DuplicateFinder::DuplicateFinder(DuplicateCheckOptions options) : options_(std::move(options)) {}
DuplicateFinder::~DuplicateFinder() { close_folder(); }

void DuplicateFinder::close_folder() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  folder_path_.clear();
}

void DuplicateFinder::add(std::string_view path) {
  const std::string text(path);
  struct stat status {};
  // Paths come folder by folder (a walk, a hit list): each folder is looked up once and its
  // files by name within it, which spares the kernel a lookup of the whole path per file. The
  // reads open the full path again and compare the identity, so nothing rests on this lookup.
  const std::size_t slash = path.rfind('/');
  int found = -1;
  if (slash != std::string_view::npos && slash + 1 < path.size()) {
    const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    if (folder != folder_path_) {
      close_folder();
      folder_path_.assign(folder);
      folder_fd_ = ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (folder_fd_ >= 0)
      found = ::fstatat(folder_fd_, text.c_str() + slash + 1, &status, AT_SYMLINK_NOFOLLOW);
  }
  if (found != 0 && ::lstat(text.c_str(), &status) != 0) {
    skipped_.push_back({text, std::string("見つかりません (") + std::strerror(errno) + ")"});
    return;
  }
  if (!S_ISREG(status.st_mode)) return;
  const PathPlace place = store_path(path_blocks_, path);
  listed_.push_back({place.block, place.offset, std::uint32_t(path.size()), file_state_of(status)});
}

DuplicateReport DuplicateFinder::run() {
  close_folder();
  DuplicateReport report;
  report.files_listed = listed_.size();
  report.skipped = std::move(skipped_);
  const std::atomic<bool>* stop = options_.stop;
  auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  auto path_of = [this](std::uint32_t index) {
    const Listed& listed = listed_[index];
    return path_blocks_[listed.block].substr(listed.offset, listed.length);
  };

  std::vector<std::uint32_t> order(listed_.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    const FileState& x = listed_[a].identity;
    const FileState& y = listed_[b].identity;
    return std::tie(x.size, x.device, x.inode, a) < std::tie(y.size, y.device, y.inode, b);
  });

  auto identity_of = [&](const auto& unit) -> const FileState& {
    return listed_[order[unit.begin]].identity;
  };
  std::vector<ContentDigest> digests;

  // Units, and the size classes (ranges of units) with at least two stored files.
  std::vector<Unit> units;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> classes;
  for (std::uint32_t at = 0; at < order.size();) {
    const std::uint64_t size = listed_[order[at]].identity.size;
    const std::uint32_t first_unit = std::uint32_t(units.size());
    while (at < order.size() && listed_[order[at]].identity.size == size) {
      Unit unit;
      unit.begin = at;
      const FileState& identity = listed_[order[at]].identity;
      while (at < order.size() && listed_[order[at]].identity.same_inode(identity)) ++at;
      unit.end = at;
      units.push_back(unit);
    }
    if (units.size() - first_unit < 2 || (size == 0 && !options_.include_empty)) {
      units.resize(first_unit);
    } else {
      classes.emplace_back(first_unit, std::uint32_t(units.size()));
    }
  }

  // Only files that share their size with another stored file are read. The others leave now,
  // the kept ones keep the order the paths came in, and `order` is renumbered to them: the
  // memory of a long list shrinks to that of its candidates before anything is read, without
  // ever holding the list twice.
  {
    std::vector<std::uint32_t> renumbered(listed_.size(), UINT32_MAX);
    for (const Unit& unit : units)
      for (std::uint32_t k = unit.begin; k < unit.end; ++k) renumbered[order[k]] = 0;
    std::uint32_t kept = 0;
    std::vector<std::string> kept_blocks;
    for (std::uint32_t i = 0; i < listed_.size(); ++i) {
      const std::uint32_t old_block = listed_[i].block;  // listed_[i] may be overwritten below
      const bool last_of_block = i + 1 == listed_.size() || listed_[i + 1].block != old_block;
      if (renumbered[i] == 0) {
        renumbered[i] = kept;
        Listed moved = listed_[i];
        const PathPlace place = store_path(
            kept_blocks,
            std::string_view(path_blocks_[moved.block]).substr(moved.offset, moved.length));
        moved.block = place.block;
        moved.offset = place.offset;
        listed_[kept++] = moved;
      }
      if (last_of_block) std::string().swap(path_blocks_[old_block]);
    }
    listed_.resize(kept);
    path_blocks_.swap(kept_blocks);
    std::vector<std::uint32_t> kept_order;
    kept_order.reserve(kept);
    for (Unit& unit : units) {
      const std::uint32_t begin = std::uint32_t(kept_order.size());
      for (std::uint32_t k = unit.begin; k < unit.end; ++k) kept_order.push_back(renumbered[order[k]]);
      unit.begin = begin;
      unit.end = std::uint32_t(kept_order.size());
    }
    order.swap(kept_order);
  }
  units.shrink_to_fit();
  if (options_.cache && !options_.cache->load_tried()) options_.cache->load();

  auto drop_unit = [&](Unit& unit, const std::string& reason) {
    unit.alive = false;
    for (std::uint32_t k = unit.begin; k < unit.end; ++k)
      report.skipped.push_back({path_of(order[k]), reason});
  };

  // Reads the given units on a small pool; the caller's thread reports progress meanwhile.
  // Reads the given units on a small pool; the caller's thread reports progress meanwhile. Each
  // reader writes its results into the unit it took (no two readers take one unit); only the
  // failures wait for the caller, who reports them in the order of `wanted`.
  auto read_units = [&](const std::vector<std::uint32_t>& wanted, bool whole, const char* stage) {
    if (wanted.empty()) return;
    std::vector<std::pair<std::size_t, std::string>> failures;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> opened{0};
    std::mutex mutex;
    std::condition_variable all_done;
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < wanted.size();) {
        Unit& unit = units[wanted[i]];
        const std::string path = path_of(order[unit.begin]);
        ContentRead read = whole ? read_whole(path, identity_of(unit), stop)
                                 : read_head_tail(path, identity_of(unit), stop);
        bytes.fetch_add(read.bytes_read, std::memory_order_relaxed);
        if (read.outcome != ReadOutcome::Stopped) opened.fetch_add(1, std::memory_order_relaxed);
        if (read.outcome == ReadOutcome::Stopped) {
          unit.alive = false;
        } else if (read.outcome != ReadOutcome::Done) {
          std::lock_guard lock(mutex);
          failures.emplace_back(i, std::move(read.reason));
        } else if (whole) {
          digests[unit.digest_slot] = read.digest;
          unit.learned_digest = true;
        } else {
          unit.head_tail = read.head_tail;
          unit.learned_head_tail = true;
        }
        if (finished.fetch_add(1) + 1 == wanted.size()) {
          std::lock_guard lock(mutex);
          all_done.notify_all();
        }
      }
    };
    const unsigned count = std::min<std::size_t>(reader_count(options_.readers), wanted.size());
    std::vector<std::thread> readers;
    for (unsigned i = 0; i < count; ++i) readers.emplace_back(work);
    {
      std::unique_lock lock(mutex);
      while (!all_done.wait_for(lock, PROGRESS_INTERVAL,
                                [&] { return finished.load() == wanted.size(); })) {
        if (options_.progress) {
          options_.progress("重複チェック中 (" + std::string(stage) + "): " +
                            count_text(finished.load()) + " / " + count_text(wanted.size()) +
                            " 件、" + count_text((report.bytes_read + bytes.load()) >> 20) +
                            " MB 読み取り");
        }
      }
    }
    for (std::thread& reader : readers) reader.join();
    report.bytes_read += bytes.load();
    report.files_opened += opened.load();
    std::sort(failures.begin(), failures.end());
    for (const auto& [i, reason] : failures) drop_unit(units[wanted[i]], reason);
  };

  auto cached = [&](const Unit& unit) -> const HashCacheEntry* {
    return options_.cache ? options_.cache->find(identity_of(unit)) : nullptr;
  };

  // Narrowing by the first and last KiB; small files go straight to the whole read.
  std::vector<std::uint32_t> to_read;
  for (const auto& [first, last] : classes) {
    if (identity_of(units[first]).size <= 2 * HEAD_TAIL_BYTES) continue;
    for (std::uint32_t u = first; u < last; ++u) {
      const HashCacheEntry* entry = cached(units[u]);
      if (entry && entry->has_head_tail) {
        units[u].head_tail = entry->head_tail;
      } else {
        to_read.push_back(u);
      }
    }
  }
  read_units(to_read, false, "先頭と末尾");

  // Candidates: units of one size whose narrowing hash agrees (all of a small size class).
  std::vector<std::vector<std::uint32_t>> candidates;
  for (const auto& [first, last] : classes) {
    std::vector<std::uint32_t> alive;
    for (std::uint32_t u = first; u < last; ++u)
      if (units[u].alive) alive.push_back(u);
    if (identity_of(units[first]).size == 0) {
      if (alive.size() >= 2) candidates.push_back(std::move(alive));
      continue;
    }
    std::stable_sort(alive.begin(), alive.end(), [&](std::uint32_t a, std::uint32_t b) {
      return units[a].head_tail < units[b].head_tail;
    });
    for (std::size_t i = 0; i < alive.size();) {
      std::size_t j = i;
      while (j < alive.size() && units[alive[j]].head_tail == units[alive[i]].head_tail) ++j;
      if (j - i >= 2) candidates.emplace_back(alive.begin() + long(i), alive.begin() + long(j));
      i = j;
    }
  }

  to_read.clear();
  for (const std::vector<std::uint32_t>& bucket : candidates) {
    if (identity_of(units[bucket.front()]).size == 0) continue;
    for (std::uint32_t u : bucket) {
      units[u].digest_slot = std::uint32_t(digests.size());
      const HashCacheEntry* entry = cached(units[u]);
      digests.push_back(entry && entry->has_digest ? entry->digest : ContentDigest{});
      if (!(entry && entry->has_digest)) {
        to_read.push_back(u);
      }
    }
  }
  read_units(to_read, true, "全体");
  report.stopped = stopped();

  // Proof: equal SHA-256 of every byte (empty files are equal by their size alone).
  for (const std::vector<std::uint32_t>& bucket : candidates) {
    std::vector<std::uint32_t> alive;
    for (std::uint32_t u : bucket)
      if (units[u].alive) alive.push_back(u);
    // Empty files have no digest: their size alone proves them equal.
    auto digest_of = [&](std::uint32_t u) {
      return units[u].digest_slot == NO_DIGEST ? ContentDigest{} : digests[units[u].digest_slot];
    };
    std::stable_sort(alive.begin(), alive.end(), [&](std::uint32_t a, std::uint32_t b) {
      return digest_of(a) < digest_of(b);
    });
    for (std::size_t i = 0; i < alive.size();) {
      std::size_t j = i;
      while (j < alive.size() && digest_of(alive[j]) == digest_of(alive[i])) ++j;
      if (j - i >= 2) {
        std::vector<std::uint32_t> same(alive.begin() + long(i), alive.begin() + long(j));
        // In the order the files were given, hard links of one file next to each other.
        std::sort(same.begin(), same.end(), [&](std::uint32_t a, std::uint32_t b) {
          // A unit's range is in the order the paths were given.
          return order[units[a].begin] < order[units[b].begin];
        });
        FileGroup group;
        group.reason = identity_of(units[same.front()]).size == 0 ? EMPTY_REASON : SAME_CONTENT_REASON;
        for (std::uint32_t u : same) {
          const bool linked = units[u].end - units[u].begin > 1;
          for (std::uint32_t k = units[u].begin; k < units[u].end; ++k)
            group.members.push_back({path_of(order[k]), listed_[order[k]].identity, linked});
        }
        report.groups.push_back(std::move(group));
      }
      i = j;
    }
  }
  sort_groups_by_waste(report.groups);

  // The groups hold their own paths: what the check kept to find them goes before the cache
  // grows by what this run learned, and again before it makes its copy to save.
  std::vector<std::string>().swap(path_blocks_);
  std::vector<std::vector<std::uint32_t>>().swap(candidates);
  if (options_.cache) {
    const std::size_t learned = std::size_t(std::count_if(units.begin(), units.end(), [](const Unit& unit) {
      return unit.learned_head_tail || unit.learned_digest;
    }));
    options_.cache->expect_learned(learned);
    for (const Unit& unit : units) {
      if (!unit.learned_head_tail && !unit.learned_digest) continue;
      options_.cache->remember(identity_of(unit), unit.learned_head_tail ? &unit.head_tail : nullptr,
                               unit.learned_digest ? &digests[unit.digest_slot] : nullptr);
    }
  }
  std::deque<Listed>().swap(listed_);
  std::vector<Unit>().swap(units);
  std::vector<ContentDigest>().swap(digests);
  std::vector<std::uint32_t>().swap(order);

  if (options_.cache) {
    std::string error;
    if (!options_.cache->save(&error) && !error.empty()) report.notices.push_back(error);
  }
  return report;
}

DuplicateReport find_duplicates(const std::vector<std::string>& paths,
                                const DuplicateCheckOptions& options) {
  DuplicateFinder finder(options);
  for (const std::string& path : paths) {
    if (options.stop && options.stop->load(std::memory_order_relaxed)) break;
    finder.add(path);
  }
  return finder.run();
}

std::string skipped_file_line(const SkippedFile& skipped) {
  return "除外: " + skipped.path + " (" + skipped.reason + ")";
}

}  // namespace tandrel
