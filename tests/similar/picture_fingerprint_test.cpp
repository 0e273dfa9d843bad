// The fingerprint and the check on a labelled set made here: every kind of copy lands in its
// source's group at the default level, unrelated pictures stay apart, and what cannot be decoded
// is listed as such.

#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "similar/fingerprint_cache.h"
#include "similar/similar_finder.h"
#include "similar/picture_set.h"
#include "thumbs/shared_thumbnail_cache.h"
#include "thumbs/thumbnail_engine.h"
#include "support/run_cache_home.h"

namespace tandrel {
namespace {

using testing::all_variants;
using testing::save_picture;
using testing::source_picture;
using testing::variant_name;
using testing::variant_picture;

// Twelve sources, each saved with all eight variants, give 108 files; the grouping test expects
// exactly this many groups.
constexpr int SOURCES = 12;

// The set is made once for the suite: encoding a hundred pictures is the slow part.
class LabelledSet : public ::testing::Test {
 protected:
  // Writes source s as set/s<s>.png and each variant as set/s<s>_<name> with its own suffix;
  // sources_ keeps the source paths in index order so sources_[s] is source s, and source_of_ maps
  // every written path back to its source.
  static void SetUpTestSuite() {
    // Held by pointer because it lives for the whole suite; deleting it in TearDownTestSuite
    // removes the folder, as QTemporaryDir does by default.
    dir_ = new QTemporaryDir;
    ASSERT_TRUE(dir_->isValid());
    root_ = dir_->path().toStdString();
    std::filesystem::create_directories(root_ + "/set");
    for (int s = 0; s < SOURCES; ++s) {
      const QImage source = source_picture(s);
      const std::string source_path = save_picture(source, root_ + "/set/s" + std::to_string(s), "png");
      source_of_[source_path] = s;
      sources_.push_back(source_path);
      for (const testing::Variant variant : all_variants()) {
        const auto [picture, format] = variant_picture(source, variant);
        const std::string path = save_picture(
            picture, root_ + "/set/s" + std::to_string(s) + "_" + variant_name(variant), format);
        source_of_[path] = s;
      }
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    sources_.clear();
    source_of_.clear();
  }
  // Points the cache home into the set's folder so caches written during a test land there;
  // TearDown puts the run's cache home back.
  void SetUp() override { qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(root_ + "/cache")); }
  void TearDown() override { testing::restore_run_cache_home(); }

  // The groups as sets of paths, for comparing runs.
  static std::set<std::set<std::string>> path_groups(const SimilarReport& report) {
    // Sets of sets, so two reports compare equal whatever order their groups and members come in.
    std::set<std::set<std::string>> groups;
    for (const FileGroup& group : report.groups) {
      std::set<std::string> paths;
      for (const GroupMember& member : group.members) paths.insert(member.path);
      groups.insert(paths);
    }
    return groups;
  }

  static inline QTemporaryDir* dir_ = nullptr;
  static inline std::string root_;
  static inline std::vector<std::string> sources_;
  static inline std::map<std::string, int> source_of_;
};

TEST_F(LabelledSet, EveryCopyLandsInItsSourcesGroupAndSourcesStayApart) {
  // Figures for tuning, shown when a case fails: each copy's distance to its source.
  std::map<std::string, PictureFingerprint> prints;
  // Every file must fingerprint; the ASSERT stops the test at the first one that does not.
  for (const auto& [path, s] : source_of_) {
    const FingerprintResult result = fingerprint_picture_file(path);
    ASSERT_EQ(result.outcome, FingerprintOutcome::Fingerprinted) << path;
    prints[path] = result.fingerprint;
  }
  std::string figures;
  for (const auto& [path, s] : source_of_) {
    const PictureFingerprint& a = prints[path];
    const PictureFingerprint& b = prints[sources_[s]];
    // Hamming distance as the count of differing bits, taking the smaller of the direct and the
    // mirrored hash, so the Mirrored copy is measured as its flip: 12 bits direct and 2 mirrored
    // reads 2.
    const int dct = std::min(std::popcount(a.dct ^ b.dct), std::popcount(a.mirrored_dct ^ b.dct));
    const int diff = std::min(std::popcount(a.diff ^ b.diff), std::popcount(a.mirrored_diff ^ b.diff));
    figures += path.substr(path.rfind('/') + 1) + " " + std::to_string(dct) + "/" + std::to_string(diff) + "\n";
  }
  // Smallest distance between any two different sources, from direct hashes only, printed beside
  // the copies' figures.
  int closest_dct = 64, closest_diff = 64;
  for (int s = 0; s < SOURCES; ++s)
    for (int t = s + 1; t < SOURCES; ++t) {
      const PictureFingerprint& a = prints[sources_[s]];
      const PictureFingerprint& b = prints[sources_[t]];
      closest_dct = std::min(closest_dct, std::popcount(a.dct ^ b.dct));
      closest_diff = std::min(closest_diff, std::popcount(a.diff ^ b.diff));
    }
  figures += "closest unrelated: " + std::to_string(closest_dct) + "/" + std::to_string(closest_diff) + "\n";

  // Default options, so the default similarity level decides the groups.
  SimilarCheckOptions options;
  SimilarPictureFinder finder(options);
  for (const auto& [path, s] : source_of_) finder.add(path);
  const SimilarReport report = finder.run();
  EXPECT_TRUE(report.undecodable.empty());
  EXPECT_EQ(report.pictures, source_of_.size());
  // One group per source, each holding the source and its eight copies (nine paths), and no group
  // mixing two sources.
  ASSERT_EQ(report.groups.size(), std::size_t(SOURCES)) << figures;
  for (const FileGroup& group : report.groups) {
    std::set<int> sources;
    for (const GroupMember& member : group.members) sources.insert(source_of_.at(member.path));
    EXPECT_EQ(sources.size(), 1u) << "unrelated pictures in one group\n" << figures;
    EXPECT_EQ(group.members.size(), all_variants().size() + 1) << figures;
  }
}

TEST_F(LabelledSet, UndecodablePicturesAreListedAndOtherFilesLeftOut) {
  QTemporaryDir extra;
  const std::string base = extra.path().toStdString();
  // Three extra files: a .jpg that does not decode, the first third of a real PNG, and a text
  // file; only the first two are expected in the undecodable list, while the text file is neither
  // listed nor counted.
  std::ofstream(base + "/broken.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0 not really a JPEG";
  std::ifstream whole(sources_[0], std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  std::ofstream(base + "/cut.png", std::ios::binary) << png.substr(0, png.size() / 3);
  std::ofstream(base + "/notes.txt") << "not a picture";

  SimilarPictureFinder finder({});
  for (const std::string& name : {"/broken.jpg", "/cut.png", "/notes.txt"}) finder.add(base + name);
  finder.add(sources_[0]);
  // Dropping the four characters of .png and adding _half.png gives source 0's Half copy, so the
  // two decodable files form the single group of two.
  finder.add(sources_[0].substr(0, sources_[0].size() - 4) + "_half.png");
  const SimilarReport report = finder.run();
  std::set<std::string> listed;
  for (const UndecodablePicture& picture : report.undecodable) {
    listed.insert(picture.path);
    EXPECT_FALSE(picture.reason.empty());
    EXPECT_NE(SimilarPictureFinder::undecodable_line(picture).find("画像として扱えません"), std::string::npos);
  }
  EXPECT_EQ(listed, (std::set<std::string>{base + "/broken.jpg", base + "/cut.png"}));
  ASSERT_EQ(report.groups.size(), 1u);
  EXPECT_EQ(report.groups[0].members.size(), 2u);
  EXPECT_EQ(report.pictures, 2u);
}

TEST_F(LabelledSet, TheFingerprintCacheServesASecondRunAndMissesAChangedFile) {
  const std::string cache_path = root_ + "/cache/fingerprints";
  std::set<std::set<std::string>> first_groups;
  {
    FingerprintCache cache(cache_path);
    SimilarCheckOptions options;
    options.cache = &cache;
    SimilarPictureFinder finder(options);
    for (const auto& [path, s] : source_of_) finder.add(path);
    const SimilarReport report = finder.run();
    EXPECT_EQ(report.from_cache, 0u);
    EXPECT_EQ(report.decoded + report.from_shared_cache, source_of_.size());
    ASSERT_TRUE(cache.save());
    first_groups = path_groups(report);
  }
  // A new cache object loaded from the file serves all 108 files and must yield the same groups.
  FingerprintCache cache(cache_path);
  ASSERT_TRUE(cache.load());
  SimilarCheckOptions options;
  options.cache = &cache;
  {
    SimilarPictureFinder finder(options);
    for (const auto& [path, s] : source_of_) finder.add(path);
    const SimilarReport report = finder.run();
    EXPECT_EQ(report.from_cache, source_of_.size());
    EXPECT_EQ(report.decoded + report.from_shared_cache, 0u);
    EXPECT_EQ(path_groups(report), first_groups);
  }
  // Another picture under the name of a copy of source 0 (a new file, so a new identity).
  const std::string changed = sources_[0].substr(0, sources_[0].size() - 4) + "_half.png";
  const std::string other = root_ + "/set/other.png";
  source_picture(SOURCES + 1).save(QString::fromStdString(other), "PNG");
  // Writing elsewhere and renaming puts a different file at the copy's path, so only that one
  // needs a fresh fingerprint and, being unrelated, it joins no group.
  ASSERT_EQ(std::rename(other.c_str(), changed.c_str()), 0);
  SimilarPictureFinder finder(options);
  for (const auto& [path, s] : source_of_) finder.add(path);
  const SimilarReport report = finder.run();
  EXPECT_EQ(report.decoded + report.from_shared_cache, 1u);
  for (const FileGroup& group : report.groups)
    for (const GroupMember& member : group.members) EXPECT_NE(member.path, changed);
  // Put the copy back for the other tests.
  const auto [half, format] = variant_picture(source_picture(0), testing::Variant::Half);
  save_picture(half, changed.substr(0, changed.size() - 4), format);
}

TEST_F(LabelledSet, ADesktopThumbnailServesInsteadOfADecodeAndAgreesWithIt) {
  // Fingerprints four sources by decoding, then makes a thumbnail through the shared cache at the
  // decode edge so the next fingerprint is served from it.
  for (int s = 0; s < 4; ++s) {
    const std::string& path = sources_[std::size_t(s)];
    const FingerprintResult decoded = fingerprint_picture_file(path);
    ASSERT_FALSE(decoded.from_shared_cache);
    const QImage made = thumbnail_through_shared_cache(
        path, QSize(FINGERPRINT_DECODE_EDGE, FINGERPRINT_DECODE_EDGE),
        [](const std::string& file, QSize box) { return get_universal_thumbnail(file, box); });
    ASSERT_FALSE(made.isNull());
    const FingerprintResult cached = fingerprint_picture_file(path);
    EXPECT_TRUE(cached.from_shared_cache);
    // The desktop's thumbnail is resampled and stored apart from our own decode, so a few
    // bits of either hash may differ; what matters is that both land in one group.
    EXPECT_TRUE(fingerprints_match(decoded.fingerprint, cached.fingerprint,
                                   default_similarity_level().threshold))
        << "dct " << std::popcount(decoded.fingerprint.dct ^ cached.fingerprint.dct) << ", diff "
        << std::popcount(decoded.fingerprint.diff ^ cached.fingerprint.diff);
  }
}

}  // namespace
}  // namespace tandrel
