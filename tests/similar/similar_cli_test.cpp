// `tandrel-cli dupes --similar`: groups of look-alike pictures on standard output, the pictures
// it cannot decode on standard error, and a level it does not know refused.

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "similar/picture_set.h"
#include "support/cli_run.h"
#include "support/run_cache_home.h"

namespace tandrel {
namespace {

using testing::run_cli;
using testing::save_picture;
using testing::source_picture;
using testing::variant_picture;

// Each test gets a fresh temporary folder holding six picture files under tree and its own cache
// folder. The fingerprint cache one test writes is therefore never read by another.
class SimilarCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp skips the test body, so no path is built under a folder that
    // could not be made.
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    // qputenv changes the environment of the whole test process, and the child started by run_cli
    // inherits it. That is why TearDown puts back the run-wide cache home.
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(root_ + "/cache"));
    std::filesystem::create_directories(root_ + "/tree/a");
    std::filesystem::create_directories(root_ + "/tree/b");
    // Two sources with copies (three and two files), one lone picture, a broken one.
    a = save_picture(source_picture(0), root_ + "/tree/a/zero", "png");
    a_copy = save_picture(variant_picture(source_picture(0), testing::Variant::JpegQuality40).first,
                          root_ + "/tree/b/zero small", "jpg40");
    a_mirror = save_picture(variant_picture(source_picture(0), testing::Variant::Mirrored).first,
                            root_ + "/tree/b/zero mirrored", "png");
    b = save_picture(source_picture(3), root_ + "/tree/a/three", "png");
    b_copy = save_picture(variant_picture(source_picture(3), testing::Variant::Half).first,
                          root_ + "/tree/b/three half", "png");
    save_picture(source_picture(6), root_ + "/tree/a/six", "png");
    // The file starts with the PNG signature but has no valid chunks after it. It passes for a PNG
    // by name and first bytes, yet cannot be decoded.
    broken = root_ + "/tree/b/broken.png";
    std::ofstream(broken, std::ios::binary) << "\x89PNG\r\n\x1a\n not the rest";
  }
  void TearDown() override { testing::restore_run_cache_home(); }

  QTemporaryDir dir_;
  // a, a_copy and a_mirror are expected as the first group and b, b_copy as the second. The
  // picture from source 6 and the broken file are in no group.
  std::string root_, a, a_copy, a_mirror, b, b_copy, broken;
};

TEST_F(SimilarCli, PrintsGroupsMostFilesFirstAndReportsTheUndecodable) {
  // Both runs must print byte-identical output, so reading fingerprints back must not change any
  // group.
  for (int run = 0; run < 2; ++run) {  // the second from the fingerprint cache
    const auto result = run_cli({QStringLiteral("dupes"), QStringLiteral("--similar"),
                                 QString::fromStdString(root_ + "/tree")});
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    const std::string out = result.out.toStdString();
    // Within a group the paths are expected in sorted order, with groups separated by one empty
    // line. The three-file group comes before the two-file one.
    std::vector<std::string> sorted_first = {a, a_copy, a_mirror}, sorted_second = {b, b_copy};
    std::sort(sorted_first.begin(), sorted_first.end());
    std::sort(sorted_second.begin(), sorted_second.end());
    std::string expected;
    for (const std::string& path : sorted_first) expected += path + "\n";
    expected += "\n";
    for (const std::string& path : sorted_second) expected += path + "\n";
    EXPECT_EQ(out, expected);
    const std::string err = result.err.toStdString();
    // The undecodable file is reported on standard error, while the exit code above stays 0.
    EXPECT_NE(err.find("画像として扱えません: " + broken), std::string::npos) << err;
  }
  // The cache exists under the XDG_CACHE_HOME set in SetUp, which shows the runs wrote there.
  EXPECT_TRUE(std::filesystem::exists(root_ + "/cache/tandrel/picture-fingerprints"));
}

// Both names must select the same level. With -0 every path ends in a NUL, so no newline appears
// anywhere, not even between groups. b_copy is checked together with its trailing NUL.
TEST_F(SimilarCli, TheStrictestLevelByEitherNameAndNulSeparators) {
  const auto japanese = run_cli({QStringLiteral("dupes"), QStringLiteral("--similar=ほぼ同一"), QStringLiteral("-0"),
                                 QString::fromStdString(root_ + "/tree")});
  const auto ascii = run_cli({QStringLiteral("dupes"), QStringLiteral("--similar=same"), QStringLiteral("-0"),
                              QString::fromStdString(root_ + "/tree")});
  EXPECT_EQ(japanese.exit_code, 0);
  EXPECT_EQ(japanese.out, ascii.out);
  EXPECT_FALSE(japanese.out.contains('\n'));
  EXPECT_TRUE(japanese.out.contains(QByteArray::fromStdString(b_copy) + '\0'));
}

// Exit code 2 with empty standard output means the level is refused before anything is printed.
// The message is matched in the Japanese the CLI prints.
TEST_F(SimilarCli, AnUnknownLevelIsAUsageError) {
  const auto result = run_cli({QStringLiteral("dupes"), QStringLiteral("--similar=maybe"),
                               QString::fromStdString(root_ + "/tree")});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(result.out.isEmpty());
  EXPECT_TRUE(result.err.contains("似ている度合いが分かりません"));
}

}  // namespace
}  // namespace tandrel
