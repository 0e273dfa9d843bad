#pragma once
// The similar-picture check: the pictures among the given files are fingerprinted in parallel
// and gathered into groups of look-alikes (similar_grouping.h). Pictures that cannot be decoded
// are listed with the reason, never guessed into a group; files that are not pictures by their
// kind are left out. Owned by one thread (the check's coordinator); it runs its own workers.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicates/file_group.h"
#include "similar/picture_fingerprint.h"
#include "similar/similar_grouping.h"

namespace tandrel {

class FingerprintCache;

struct UndecodablePicture {
  std::string path;    // bytes
  std::string reason;  // Japanese
};

// A picture that was fingerprinted, as it was then: what a caller needs to group the same
// pictures again at another level without decoding anything.
struct FingerprintedPicture {
  std::string path;  // bytes
  FileState state;
  PictureFingerprint fingerprint;
};

struct SimilarReport {
  std::vector<FileGroup> groups;  // most files first
  std::vector<FingerprintedPicture> fingerprinted;  // in path order
  std::vector<UndecodablePicture> undecodable;
  std::size_t pictures = 0;          // fingerprinted
  std::size_t decoded = 0;           // of those, by decoding the file
  std::size_t from_shared_cache = 0;  // by a valid desktop thumbnail
  std::size_t from_cache = 0;         // by our own fingerprint cache
};

struct SimilarCheckOptions {
  SimilarityLevel level = default_similarity_level();
  FingerprintCache* cache = nullptr;  // not owned; may be null
  int workers = 0;                    // 0: one per processor, at least two
};

class SimilarPictureFinder final {
 public:
  explicit SimilarPictureFinder(SimilarCheckOptions options) : options_(std::move(options)) {}

  // A file to check (bytes). Links are not followed; the same path twice counts once.
  void add(std::string_view path);
  SimilarReport run();

  // The user's line for an undecodable picture, for the terminal and standard error.
  static std::string undecodable_line(const UndecodablePicture& picture);

 private:
  SimilarCheckOptions options_;
  std::vector<std::string> paths_;
};

}  // namespace tandrel
