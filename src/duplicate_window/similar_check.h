#pragma once
// The similar-picture check as the window "重複ファイル" runs it: the pictures among the paths
// are fingerprinted by the similar finder in slices, so that the check can be stopped and tells
// its progress, and each picture's declared size and format are read from its header. The
// fingerprints are kept, so that another similarity level groups them again without decoding
// anything. Widget-free; the check runs on a worker, the grouping on any thread.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "duplicates/file_group.h"
#include "similar/similar_finder.h"
#include "similar/similar_grouping.h"

namespace tandrel {

class FingerprintCache;

struct PictureCheckOptions {
  const std::atomic<bool>* stop = nullptr;  // polled between slices
  // A Japanese progress line about every 0.5 s, on the caller's thread.
  std::function<void(const std::string& utf8_line)> progress;
  FingerprintCache* cache = nullptr;  // loaded by the caller, saved by the caller
  std::size_t slice = 256;            // pictures per finder run
};

struct CheckedPicture {
  FingerprintedPicture picture;
  std::uint32_t width = 0;  // declared by the header; 0 x 0 when it could not be read
  std::uint32_t height = 0;
  std::string format;  // "JPEG", "PNG"...; empty when unknown
};

struct PictureCheck {
  std::vector<CheckedPicture> pictures;
  std::vector<UndecodablePicture> undecodable;
  bool stopped = false;
};

PictureCheck check_pictures(const std::vector<std::string>& paths, const PictureCheckOptions& options);

// The groups at `level`: most files first, then by their first path; hard links of one file
// next to each other and marked, as the identical check has them.
std::vector<FileGroup> group_checked_pictures(const std::vector<CheckedPicture>& pictures,
                                              const SimilarityLevel& level);

}  // namespace tandrel
