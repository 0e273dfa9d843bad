// tandrel-cli map, run as a separate process.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>

#include "foldermap/map_fixtures.h"
#include "platform/qt_printers.h"

namespace tandrel {
namespace {

using testing::hits_for;
using testing::read_png;

// Result of one tandrel-cli run: the exit code, plus standard output and standard error decoded as
// UTF-8.
struct CliRun {
  int exit_code;
  QString output;
  QString error_output;
};

// Puts "map" in front of the arguments, so each test passes only the map sub-command's own
// arguments. It waits up to 300000 ms (five minutes) and ignores what waitForFinished returns; the
// exit code and both streams are read either way.
CliRun run_map(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(TANDREL_CLI_PATH), QStringList{QStringLiteral("map")} + args);
  process.waitForFinished(300000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// Each test gets its own temporary folder, removed with the fixture, so output images and list
// files never carry over between tests.
class MapCliTest : public ::testing::Test {
 protected:
  // Absolute path of name inside the fixture's folder; nothing is created.
  QString file(const QString& name) const { return dir_.filePath(name); }
  // Writes each hit on its own newline-terminated line and returns the list's path. The default
  // name means a second call without a name overwrites the first list. A failed open is recorded
  // as a test failure, but the path is still returned.
  QString list_of(const std::vector<std::string>& hits, const QString& name = "hits.txt") const {
    QFile list(file(name));
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    for (const auto& hit : hits) list.write((hit + "\n").c_str());
    return file(name);
  }
  QTemporaryDir dir_;
};

// Two files in the same folder chain must give a 1370 x 450 image with the highlight outline
// colour at (770, 270). That point is the top-left corner of the fourth-level box, the same spot
// map_image_test checks for one file.
TEST_F(MapCliTest, WritesTheExportsImage) {
  const QString out = file("map.png");
  const CliRun run = run_map({"/Users/a/Docs/one.txt", "/Users/a/Docs/two.txt", out});
  ASSERT_EQ(run.exit_code, 0) << run.error_output.toStdString();
  const QImage image = read_png(out.toStdString());
  ASSERT_EQ(image.size(), QSize(1370, 450));
  EXPECT_EQ(testing::colour_at(image, 770, 270), "#00B0FF");

  const QString from_list = file("list.png");
  // The list form must trim the spaces around an entry and skip blank lines: this padded list with
  // an empty line must draw a pixel-identical image to the two plain arguments.
  const QString list = list_of({"  /Users/a/Docs/one.txt  ", "", "/Users/a/Docs/two.txt"});
  ASSERT_EQ(run_map({"--list", list, from_list}).exit_code, 0);
  EXPECT_TRUE(read_png(from_list.toStdString()) == image);
}

// 200 folders with a deepest level of 6 draw 2090 x 16130 at scale 1. Without --scale the command
// refuses with exit code 2, prints that size on standard output, and writes no file.
TEST_F(MapCliTest, LargeImagesNeedAScale) {
  const QString list = list_of(hits_for(200, 6));
  const QString out = file("big.png");
  const CliRun refused = run_map({"--list", list, out});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.output, "2090 x 16130\n");
  EXPECT_FALSE(QFile::exists(out));

  const CliRun scaled = run_map({"--scale", "0.4959702417854928", "--list", list, out});
  ASSERT_EQ(scaled.exit_code, 0) << scaled.error_output.toStdString();
  EXPECT_EQ(read_png(out.toStdString()).size(), QSize(1036, 7999));
  // Scale 0.5 halves both sides exactly: 2090 becomes 1045 and 16130 becomes 8065. This run
  // overwrites the image from the previous run.
  ASSERT_EQ(run_map({"--scale", "0.5", "--list", list, out}).exit_code, 0);
  EXPECT_EQ(read_png(out.toStdString()).size(), QSize(1045, 8065));
}

// Each case must exit with its code and put some text on standard error. Code 1 marks a failure
// when writing (a missing folder, or a folder given as the output); code 2 marks a usage error.
TEST_F(MapCliTest, FailuresAndUsageErrors) {
  struct Case {
    QStringList args;
    int exit_code;
  };
  const QString out = file("out.png");
  const QString empty = list_of({}, "empty.txt");
  const Case cases[] = {
      {{"/a/b.txt", file("missing/folder/out.png")}, 1},
      {{"/a/b.txt", dir_.path()}, 1},
      {{out}, 2},                                      // no paths
      {{}, 2},                                         // nothing at all
      {{"--list", empty, out}, 2},                     // an empty list draws nothing
      {{"--list", file("absent.txt"), out}, 2},
      {{"--list", empty, "/a/b.txt", out}, 2},         // both a list and paths
      {{"--scale", "0", "/a/b.txt", out}, 2},
      {{"--scale", "abc", "/a/b.txt", out}, 2},
      {{"--scale", "nan", "/a/b.txt", out}, 2},
      {{"--scale", "11", "/a/b.txt", out}, 2},
      {{"--colour", "red", "/a/b.txt", out}, 2},
  };
  // The joined arguments in each failure message identify the case.
  for (const auto& c : cases) {
    const CliRun run = run_map(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args.join(' ').toStdString();
    EXPECT_FALSE(run.error_output.isEmpty()) << c.args.join(' ').toStdString();
  }
  // No case may create the output path shared by most of the cases.
  EXPECT_FALSE(QFile::exists(out));
  // Only the list files remain: no partial or temporary images.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// "--" ends option parsing, so "-odd/name.txt" is drawn as a path instead of being rejected as an
// unknown option.
TEST_F(MapCliTest, PathsAfterDoubleDashMayLookLikeOptions) {
  const QString out = file("dash.png");
  ASSERT_EQ(run_map({"--", "-odd/name.txt", out}).exit_code, 0);
  EXPECT_EQ(read_png(out.toStdString()).size(), QSize(890, 290));
}

}  // namespace
}  // namespace tandrel
