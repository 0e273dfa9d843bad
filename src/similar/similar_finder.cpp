/*
 * Runs the similar-picture check over the collected paths. Paths are sorted and deduplicated, then
 * looked up in the fingerprint cache by their current file state, and the rest are fingerprinted
 * by threads that take indices from a shared counter. The results are then walked in path order:
 * failures are listed with a reason, fresh fingerprints are stored in the cache, and the
 * fingerprints go to group_similar_pictures. Its index lists are mapped back to paths through
 * owner, and within each group hard links of one inode are marked and placed together.
 */
#include "similar/similar_finder.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>
#include <thread>

#include "similar/fingerprint_cache.h"

namespace tandrel {
namespace {

// One slot per path; each slot is written by the single worker that drew its index, so no lock is
// needed. An empty state means the file's state could not be read.
struct Checked {
  std::optional<FileState> state;
  FingerprintResult result;
  bool cached = false;
};

}  // namespace

void SimilarPictureFinder::add(std::string_view path) {
  if (is_fingerprintable_picture(std::string(path))) paths_.emplace_back(path);
}

std::string SimilarPictureFinder::undecodable_line(const UndecodablePicture& picture) {
  return "画像として扱えません: " + picture.path + " (" + picture.reason + ")";
}

SimilarReport SimilarPictureFinder::run() {
  // Sorting also fixes the report's path order, which the fingerprinted list and the owner mapping
  // rely on.
  std::sort(paths_.begin(), paths_.end());
  paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
  std::vector<Checked> checked(paths_.size());
  // The cache is read here, before the workers start, and written after they end: the
  // workers only read it.
  if (options_.cache) {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      checked[i].state = current_file_state(paths_[i]);
      if (!checked[i].state) continue;
      if (const std::optional<PictureFingerprint> known = options_.cache->find(*checked[i].state)) {
        checked[i].result.outcome = FingerprintOutcome::Fingerprinted;
        checked[i].result.fingerprint = *known;
        checked[i].cached = true;
      }
    }
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic increment hands each index to exactly one thread; a thread stops once the counter
    // passes the end.
    for (std::size_t i = next++; i < paths_.size(); i = next++) {
      Checked& item = checked[i];
      if (item.cached) continue;
      // State is still empty here when no cache was given, or when the cache pass could not read
      // it.
      if (!item.state) item.state = current_file_state(paths_[i]);
      if (!item.state) {
        item.result.outcome = FingerprintOutcome::Unreadable;
        continue;
      }
      item.result = fingerprint_picture_file(paths_[i]);
      // A file that changed while it was decoded keeps no fingerprint: it may be of neither.
      if (item.result.outcome == FingerprintOutcome::Fingerprinted &&
          current_file_state(paths_[i]) != item.state) {
        item.result = {};
        item.result.outcome = FingerprintOutcome::Unreadable;
      }
    }
  };
  // The processor count may be reported as 0, so at least two workers are used.
  const int workers = options_.workers > 0
                          ? options_.workers
                          : std::max(2, int(std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  // The calling thread works too, so threads start at w = 1. For example, 3 paths with 8 workers
  // start 2 threads, plus the caller makes 3.
  for (int w = 1; w < workers && std::size_t(w) < paths_.size(); ++w) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();

  SimilarReport report;
  std::vector<PictureFingerprint> prints;
  // Maps an index into prints back to its path, since failures are skipped: if path 1 failed,
  // prints[1] belongs to path 2.
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    const Checked& item = checked[i];
    if (item.result.outcome != FingerprintOutcome::Fingerprinted) {
      report.undecodable.push_back({paths_[i], fingerprint_failure_reason(item.result.outcome)});
      continue;
    }
    ++report.pictures;
    if (item.cached) {
      ++report.from_cache;
    } else {
      ++(item.result.from_shared_cache ? report.from_shared_cache : report.decoded);
      // Only fresh fingerprints are stored; ones served by the cache are not remembered again.
      if (options_.cache) options_.cache->remember(*item.state, item.result.fingerprint);
    }
    prints.push_back(item.result.fingerprint);
    owner.push_back(i);
    report.fingerprinted.push_back({paths_[i], *item.state, item.result.fingerprint});
  }
  for (const auto& members : group_similar_pictures(prints, options_.level.threshold)) {
    FileGroup group;
    group.reason = std::string("似た画像 (") + options_.level.name + ")";
    std::vector<GroupMember> files;
    for (const std::uint32_t index : members) {
      GroupMember member;
      member.path = paths_[owner[index]];
      member.identity = *checked[owner[index]].state;
      files.push_back(std::move(member));
    }
    // Hard links of one file sit together, marked, as in the identical check; otherwise the
    // paths are in order.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> first_path;
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> links;
    for (const GroupMember& file : files) {
      const auto inode = std::make_pair(file.identity.device, file.identity.inode);
      ++links[inode];
      auto [at, fresh] = first_path.emplace(inode, file.path);
      if (!fresh && file.path < at->second) at->second = file.path;
    }
    for (GroupMember& file : files)
      file.hard_link = links[{file.identity.device, file.identity.inode}] > 1;
    auto place = [&](const GroupMember& file) {
      return std::tie(first_path[{file.identity.device, file.identity.inode}], file.path);
    };
    std::sort(files.begin(), files.end(),
              [&](const GroupMember& a, const GroupMember& b) { return place(a) < place(b); });
    group.members = std::move(files);
    report.groups.push_back(std::move(group));
  }
  return report;
}

}  // namespace tandrel
