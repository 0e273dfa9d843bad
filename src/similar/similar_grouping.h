#pragma once
// Gathering fingerprinted pictures into groups of look-alikes without comparing every pair.
// Two pictures match when both hashes of one (as it is or mirrored) lie within their thresholds
// of the other's; a group is everything linked by matches, so a group can chain: A like B and
// B like C put A and C together even when A and C alone would not match.
//
// Search: multi-index hashing over the DCT hash. Split into m parts, two hashes within t bits
// differ by at most floor(t/m) bits in one of the parts (at most one bit less in some of them),
// so each picture looks only into the buckets of its parts' near values; m is chosen for the
// threshold and the number of pictures. Memory: the fingerprints, and for one part at a time
// 24 bytes per picture (its id and DCT hash, and the same for its mirrored hash) and two tables
// of 2^(64/m) offsets.
// Plain functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "similar/picture_fingerprint.h"

namespace tandrel {

struct SimilarityThreshold {
  int dct = 0;   // differing bits of the DCT hashes, at most
  int diff = 0;  // and of the difference hashes
};

struct SimilarityLevel {
  const char* name;   // for the user
  const char* ascii;  // the same on a command line typed without Japanese input
  SimilarityThreshold threshold;
};

// From the strictest to the loosest.
const std::vector<SimilarityLevel>& similarity_levels();
const SimilarityLevel& default_similarity_level();
// A level by its name or its ASCII name; nothing for any other word.
std::optional<SimilarityLevel> similarity_level_named(std::string_view name);

bool fingerprints_match(const PictureFingerprint& a, const PictureFingerprint& b,
                        SimilarityThreshold threshold);

// The groups of at least two pictures, as indexes into `prints` in increasing order; groups
// with more pictures first, then by their first index.
std::vector<std::vector<std::uint32_t>> group_similar_pictures(
    const std::vector<PictureFingerprint>& prints, SimilarityThreshold threshold);

}  // namespace tandrel
