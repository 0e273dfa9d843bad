#pragma once
// A picture's perceptual fingerprint: two 64-bit hashes of a small grey version, so that copies
// that were resized, re-compressed, converted, slightly cropped, brightened or marked keep nearly
// the same bits while different pictures do not. Two hashes of different kinds must both agree
// for a match, which cuts the chance matches either one alone would let through.
// - dct: the signs of the 8x8 lowest frequencies of a 32x32 grey version against their median;
// - diff: whether each of 8 rows of a 9x8 grey version grows to the right, pixel by pixel.
// The mirrored picture's hashes come along (they cost little once the picture is small), so a
// mirrored copy is found too. Plain data and pure functions; any thread.

#include <cstdint>
#include <string>

#include <QImage>

namespace tandrel {

struct PictureFingerprint {
  std::uint64_t dct = 0;
  std::uint64_t diff = 0;
  std::uint64_t mirrored_dct = 0;
  std::uint64_t mirrored_diff = 0;

  bool operator==(const PictureFingerprint&) const = default;
};

// The fingerprint of a decoded picture of any size and format; transparent parts count as
// white. A null image gives a zero fingerprint (callers never pass one).
PictureFingerprint fingerprint_image(const QImage& image);

// The box a picture is decoded into before it is fingerprinted: small enough that a JPEG is
// decoded at an eighth of its size and a shared-cache thumbnail ("normal", 128) serves as it is,
// large enough that the 32x32 grey version averages real detail.
inline constexpr int FINGERPRINT_DECODE_EDGE = 128;

enum class FingerprintOutcome {
  Fingerprinted,
  NotPicture,   // not a kind of file the engine decodes as a picture: left out silently
  Undecodable,  // a picture by its name, but damaged or not what its name says
  Refused,      // beyond the decode limits or the time budget
  Unreadable,   // gone or unreadable before it was decoded
};

struct FingerprintResult {
  FingerprintOutcome outcome = FingerprintOutcome::Undecodable;
  PictureFingerprint fingerprint;
  bool from_shared_cache = false;  // a valid desktop thumbnail served; nothing was decoded
};

// The fingerprint of the picture file at `path` (bytes): from a valid shared-cache thumbnail
// when the desktop has one, else from the thumbnail engine's budgeted reduced-scale decode.
// Worker threads; calls run in parallel.
FingerprintResult fingerprint_picture_file(const std::string& path);

// Whether `path` names a kind of picture the engine decodes itself.
bool is_fingerprintable_picture(const std::string& path);

// The user's words for an outcome other than Fingerprinted.
std::string fingerprint_failure_reason(FingerprintOutcome outcome);

}  // namespace tandrel
