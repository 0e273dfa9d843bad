/*
 * Turns a picture file into four 64-bit hashes. A file of a raster kind is served from a valid
 * desktop thumbnail when one exists, and is otherwise decoded into a 128-pixel box; either way the
 * image goes through fingerprint_image. That function flattens the image to grey over white,
 * mirrors it left to right, and hashes both versions twice: once by their low DCT frequencies and
 * once by their horizontal brightness steps. A failed decode counts as undecodable or unreadable
 * depending on whether the file can still be opened for reading.
 */
#include "similar/picture_fingerprint.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QPainter>

#include "core/path_names.h"
#include "thumbs/file_kind.h"
#include "thumbs/image_decode.h"
#include "thumbs/shared_thumbnail_cache.h"

namespace tandrel {
namespace {

// 32x32 grey pixels go in, and only the lowest 8 frequencies in each direction come out: 8x8 = 64
// coefficients, one bit of the hash each.
constexpr int DCT_EDGE = 32;
constexpr int DCT_KEEP = 8;

// cos((2x+1) u pi / 64) for the kept frequencies, computed once.
const std::array<std::array<double, DCT_EDGE>, DCT_KEEP>& dct_basis() {
  // A function-local static is initialised once even when worker threads call at the same moment,
  // and is then only read. Row u = 0 is all cos(0) = 1, so it sums the pixels.
  static const auto basis = [] {
    std::array<std::array<double, DCT_EDGE>, DCT_KEEP> table{};
    for (int u = 0; u < DCT_KEEP; ++u)
      for (int x = 0; x < DCT_EDGE; ++x)
        table[u][x] = std::cos((2 * x + 1) * u * std::numbers::pi / (2 * DCT_EDGE));
    return table;
  }();
  return basis;
}

// Without alpha the picture is converted straight to grey. With alpha it is first painted over
// white, so transparent areas count as white.
QImage grey_over_white(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Grayscale8);
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    // The inner scope destroys the painter, which ends painting before the canvas is converted.
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  return flat.convertToFormat(QImage::Format_Grayscale8);
}

std::uint64_t dct_hash(const QImage& grey) {
  // The aspect ratio is ignored so that every picture lands on the same 32x32 grid. A copy
  // stretched to other proportions therefore still lines up cell for cell.
  const QImage small =
      grey.scaled(DCT_EDGE, DCT_EDGE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const auto& basis = dct_basis();
  // Separable: rows first, then the columns of the kept frequencies only.
  std::array<std::array<double, DCT_KEEP>, DCT_EDGE> rows{};
  // Row pass: 32 rows x 8 frequencies x 32 pixels = 8192 products, instead of a full 2-D sum per
  // coefficient.
  for (int y = 0; y < DCT_EDGE; ++y) {
    const uchar* line = small.constScanLine(y);
    for (int u = 0; u < DCT_KEEP; ++u) {
      double sum = 0;
      for (int x = 0; x < DCT_EDGE; ++x) sum += line[x] * basis[u][x];
      rows[y][u] = sum;
    }
  }
  // Column pass: coefficient (v, u) is stored at v*8+u, and that index is also its bit in the
  // hash.
  std::array<double, DCT_KEEP * DCT_KEEP> coefficients{};
  for (int v = 0; v < DCT_KEEP; ++v)
    for (int u = 0; u < DCT_KEEP; ++u) {
      double sum = 0;
      for (int y = 0; y < DCT_EDGE; ++y) sum += rows[y][u] * basis[v][y];
      coefficients[v * DCT_KEEP + u] = sum;
    }
  // The constant term says only how bright the picture is: it is left out of the median and
  // its bit stays 0.
  std::array<double, DCT_KEEP * DCT_KEEP - 1> ac{};
  std::copy(coefficients.begin() + 1, coefficients.end(), ac.begin());
  // 63 AC values, so the middle is index 31: 31 values lie below the median and 31 above. That
  // sets about 31 bits.
  std::nth_element(ac.begin(), ac.begin() + ac.size() / 2, ac.end());
  const double median = ac[ac.size() / 2];
  std::uint64_t hash = 0;
  for (int i = 1; i < DCT_KEEP * DCT_KEEP; ++i)
    if (coefficients[i] > median) hash |= std::uint64_t(1) << i;
  return hash;
}

// 9 pixels across give 8 left-to-right comparisons per row. Bit y*8+x is set when the pixel right
// of x is brighter; for example, row 2, column 5 is bit 21.
std::uint64_t diff_hash(const QImage& grey) {
  const QImage small = grey.scaled(9, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  std::uint64_t hash = 0;
  for (int y = 0; y < 8; ++y) {
    const uchar* line = small.constScanLine(y);
    for (int x = 0; x < 8; ++x)
      if (line[x + 1] > line[x]) hash |= std::uint64_t(1) << (y * 8 + x);
  }
  return hash;
}

}  // namespace

PictureFingerprint fingerprint_image(const QImage& image) {
  PictureFingerprint print;
  if (image.isNull()) return print;
  const QImage grey = grey_over_white(image);
  // A left-right flip, so a mirrored copy's plain hashes fall near this picture's mirrored ones.
  const QImage mirrored = grey.mirrored(true, false);
  print.dct = dct_hash(grey);
  print.diff = diff_hash(grey);
  print.mirrored_dct = dct_hash(mirrored);
  print.mirrored_diff = diff_hash(mirrored);
  return print;
}

bool is_fingerprintable_picture(const std::string& path) {
  return thumb_kind(file_extension(path)) == ThumbKind::Raster;
}

FingerprintResult fingerprint_picture_file(const std::string& path) {
  FingerprintResult result;
  if (!is_fingerprintable_picture(path)) {
    result.outcome = FingerprintOutcome::NotPicture;
    return result;
  }
  const QSize box(FINGERPRINT_DECODE_EDGE, FINGERPRINT_DECODE_EDGE);
  // The desktop's thumbnail is valid only while it names the file's current modification time;
  // the entry checks that, and nothing is written to the desktop's cache from here.
  const SharedThumbnailEntry shared(path, box);
  if (shared.usable()) {
    const QImage cached = shared.look_up();
    if (!cached.isNull()) {
      result.outcome = FingerprintOutcome::Fingerprinted;
      result.fingerprint = fingerprint_image(cached);
      result.from_shared_cache = true;
      return result;
    }
  }
  // Only JPEG files pass the box as the last decode argument; every other kind passes an empty
  // size.
  const bool jpeg = file_extension(path) == ".jpg" || file_extension(path) == ".jpeg";
  // Bicubic: the picture ends up 32 pixels wide, where Lanczos's sharper edge buys nothing.
  const DecodeResult decoded =
      decode_file_into_box(path, box, ResampleFilter::Bicubic, jpeg ? box : QSize());
  switch (decoded.outcome) {
    case DecodeOutcome::Decoded:
      result.outcome = FingerprintOutcome::Fingerprinted;
      result.fingerprint = fingerprint_image(decoded.image);
      break;
    case DecodeOutcome::Refused:
      result.outcome = FingerprintOutcome::Refused;
      break;
    case DecodeOutcome::Failed:
      // The decode failed, so the file is probed again. If it is still readable, its content is at
      // fault; otherwise it vanished or lost permission.
      result.outcome = ::access(path.c_str(), R_OK) == 0 ? FingerprintOutcome::Undecodable
                                                          : FingerprintOutcome::Unreadable;
      break;
  }
  return result;
}

std::string fingerprint_failure_reason(FingerprintOutcome outcome) {
  switch (outcome) {
    case FingerprintOutcome::Fingerprinted:
      return {};
    case FingerprintOutcome::NotPicture:
      return "画像ではありません";
    case FingerprintOutcome::Undecodable:
      return "画像として読めません (壊れているか、拡張子と中身が違います)";
    case FingerprintOutcome::Refused:
      return "大きすぎるか重すぎるため読みませんでした";
    case FingerprintOutcome::Unreadable:
      return "ファイルを読めません";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace tandrel
