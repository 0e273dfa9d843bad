// The fingerprint and the check on a labelled set made here: every kind of copy lands in its
// source's group at the default level, unrelated pictures stay apart, and what cannot be decoded
// is listed as such.

#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "similar/fingerprint_cache.h"
#include "similar/similar_finder.h"
#include "similar/picture_set.h"

namespace tandrel {
namespace {

using testing::all_variants;
using testing::save_picture;
using testing::source_picture;
using testing::variant_name;
using testing::variant_picture;

constexpr int SOURCES = 12;

class LabelledSet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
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

  std::string root_;
  QTemporaryDir dir_;
  std::vector<std::string> sources_;
  std::map<std::string, int> source_of_;
};

TEST_F(LabelledSet, EveryCopyLandsInItsSourcesGroupAndSourcesStayApart) {
  // Figures for tuning, shown when a case fails: each copy's distance to its source.
  std::map<std::string, PictureFingerprint> prints;
  for (const auto& [path, s] : source_of_) {
    const FingerprintResult result = fingerprint_picture_file(path);
    ASSERT_EQ(result.outcome, FingerprintOutcome::Fingerprinted) << path;
    prints[path] = result.fingerprint;
  }
  std::string figures;
  for (const auto& [path, s] : source_of_) {
    const PictureFingerprint& a = prints[path];
    const PictureFingerprint& b = prints[sources_[s]];
    const int dct = std::min(std::popcount(a.dct ^ b.dct), std::popcount(a.mirrored_dct ^ b.dct));
    const int diff = std::min(std::popcount(a.diff ^ b.diff), std::popcount(a.mirrored_diff ^ b.diff));
    figures += path.substr(path.rfind('/') + 1) + " " + std::to_string(dct) + "/" + std::to_string(diff) + "\n";
  }
  int closest_dct = 64, closest_diff = 64;
  for (int s = 0; s < SOURCES; ++s)
    for (int t = s + 1; t < SOURCES; ++t) {
      const PictureFingerprint& a = prints[sources_[s]];
      const PictureFingerprint& b = prints[sources_[t]];
      closest_dct = std::min(closest_dct, std::popcount(a.dct ^ b.dct));
      closest_diff = std::min(closest_diff, std::popcount(a.diff ^ b.diff));
    }
  figures += "closest unrelated: " + std::to_string(closest_dct) + "/" + std::to_string(closest_diff) + "\n";

  SimilarCheckOptions options;
  SimilarPictureFinder finder(options);
  for (const auto& [path, s] : source_of_) finder.add(path);
  const SimilarReport report = finder.run();
  EXPECT_TRUE(report.undecodable.empty());
  EXPECT_EQ(report.pictures, source_of_.size());
  ASSERT_EQ(report.groups.size(), std::size_t(SOURCES)) << figures;
  for (const FileGroup& group : report.groups) {
    std::set<int> sources;
    for (const GroupMember& member : group.members) sources.insert(source_of_.at(member.path));
    EXPECT_EQ(sources.size(), 1u) << "unrelated pictures in one group\n" << figures;
    EXPECT_EQ(group.members.size(), all_variants().size() + 1) << figures;
  }
  std::cerr << figures;
}

}  // namespace
}  // namespace tandrel
