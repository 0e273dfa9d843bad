// tandrel-cli thumb PATH EDGE OUT.png, run as a separate process.

#include "support/processes.h"
#include "thumbs/thumb_fixtures.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tandrel {
namespace {

// The exit code and the child's standard error text from one run of the thumb command.
struct CliRun {
  int exit_code;
  QString error_output;
};

// Runs the binary named by TANDREL_CLI_PATH with "thumb" put in front of the arguments, and waits
// for it for up to 120 seconds.
CliRun run_thumb(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(TANDREL_CLI_PATH), QStringList{QStringLiteral("thumb")} + args);
  process.waitForFinished(120000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// The 800 x 600 JPEG fits 120 as 120 x 90. The 30 x 20 PNG is not enlarged and keeps its alpha.
// The text file has no thumbnailer in the sandbox and gives exit 1. An edge of 0 or "12x" is
// rejected with exit 2. Every failing case must leave no output file.
TEST(ThumbCommand, WritesThePngOrNothing) {
  test::ThumbSandbox sandbox;  // its environment is inherited by the child
  const std::string photo = sandbox.file("photo.jpg");
  test::write_image(photo, test::solid_image(800, 600, QImage::Format_RGB32), "jpeg");
  const std::string alpha = sandbox.file("alpha.png");
  test::write_image(alpha, test::solid_image(30, 20, QImage::Format_ARGB32, QColor(1, 2, 3, 4)), "png");
  const std::string text = sandbox.file("notes.txt");
  test::write_bytes(text, "hello");

  struct Case {
    std::string path;
    QString edge;
    int exit_code;
    QSize size;
    bool alpha;
  };
  const Case cases[] = {
      {photo, QStringLiteral("120"), 0, {120, 90}, false},
      {alpha, QStringLiteral("500"), 0, {30, 20}, true},
      {text, QStringLiteral("100"), 1, {}, false},
      {photo, QStringLiteral("0"), 2, {}, false},
      {photo, QStringLiteral("12x"), 2, {}, false},
  };
  for (const auto& c : cases) {
    const std::string out = sandbox.file("out.png");
    // Removing the output before each case keeps a file from an earlier case from passing the
    // existence check.
    std::filesystem::remove(out);
    const CliRun run = run_thumb({QString::fromStdString(c.path), c.edge, QString::fromStdString(out)});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.path << " " << run.error_output.toStdString();
    if (c.exit_code != 0) {
      EXPECT_FALSE(std::filesystem::exists(out)) << c.path;
      continue;
    }
    const QImage written(QString::fromStdString(out));
    EXPECT_EQ(written.size(), c.size) << c.path;
    EXPECT_EQ(written.hasAlphaChannel(), c.alpha) << c.path;
  }
}

TEST(ThumbCommand, UnwritableTargetFailsWithoutLeavingAFile) {
  test::ThumbSandbox sandbox;
  const std::string photo = sandbox.file("photo.jpg");
  test::write_image(photo, test::solid_image(80, 60, QImage::Format_RGB32), "jpeg");
  // This folder is never created, so the write must fail, and the final check shows that the
  // command does not create it either.
  const std::string folder = sandbox.file("no_such_folder");
  const CliRun run = run_thumb({QString::fromStdString(photo), QStringLiteral("50"),
                                QString::fromStdString(folder + "/out.png")});
  EXPECT_EQ(run.exit_code, 1);
  // The run must report the write failure with this prefix on standard error.
  EXPECT_TRUE(run.error_output.contains(QStringLiteral("tandrel-cli thumb: 書き込めません: ")))
      << run.error_output.toStdString();
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ThumbCommand, TerminalLinesGoToStandardError) {
  test::ThumbSandbox sandbox;
  const std::string broken = sandbox.file("broken.pdf");
  test::write_bytes(broken, "%PDF-1.4 nothing else");
  const CliRun run = run_thumb({QString::fromStdString(broken), QStringLiteral("100"),
                                QString::fromStdString(sandbox.file("out.png"))});
  EXPECT_EQ(run.exit_code, 1);
  // The PDF error line is checked only when the PDF module library sits in modules/ beside the CLI
  // binary; without it, only the exit code is checked.
  if (std::filesystem::exists(std::string(TANDREL_CLI_PATH).substr(0, std::string(TANDREL_CLI_PATH).rfind('/')) +
                              "/modules/libtandrel_pdf.so"))
    EXPECT_TRUE(run.error_output.contains(QStringLiteral("] PDF処理エラー: "))) << run.error_output.toStdString();
}

// Interrupting the command while a system thumbnailer works leaves neither the thumbnailer (nor
// what it started) nor the engine's temporary folder. A SIGKILL cannot be caught: the
// thumbnailer still goes, because it is tied to the command.
TEST(ThumbCommand, InterruptLeavesNoThumbnailerAndNoTemporaryFolder) {
  struct Case {
    int signal;
    bool caught;
  };
  // Each caught signal runs the helper variant of the slow thumbnailer, which records two pids.
  // SIGKILL runs the exec variant, which records one.
  const Case cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGKILL, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    test::ThumbSandbox sandbox;
    sandbox.add_slow_thumbnailer("text/plain", c.caught);
    const std::string text = sandbox.file("notes.txt");
    test::write_bytes(text, "hello");

    QProcess cli;
    cli.start(QStringLiteral(TANDREL_CLI_PATH),
              {QStringLiteral("thumb"), QString::fromStdString(text), QStringLiteral("100"),
               QString::fromStdString(sandbox.file("out.png"))});
    ASSERT_TRUE(cli.waitForStarted());
    std::vector<pid_t> pids;
    // The pid file is polled up to 60000 times with 1 ms sleeps. The script writes it under
    // another name and renames it, so a read never sees half of it.
    for (int i = 0; i < 60000 && pids.empty(); ++i) {
      std::ifstream in(sandbox.slow_pids());
      for (long pid; in >> pid;) pids.push_back(pid_t(pid));
      if (pids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(pids.size(), c.caught ? 2u : 1u) << "the thumbnailer never started";
    // A non-empty temporary folder here proves that the engine made its folder before the signal
    // is sent.
    EXPECT_FALSE(std::filesystem::is_empty(sandbox.temp_folder())) << "the engine's folder exists";

    ASSERT_EQ(kill(pid_t(cli.processId()), c.signal), 0);
    ASSERT_TRUE(cli.waitForFinished(120000));
    // CrashExit requires the command to end by the signal itself, for the caught signals too,
    // rather than by returning an exit code.
    EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
    for (pid_t pid : pids) EXPECT_TRUE(testing::wait_until_gone(pid)) << pid;
    // The emptiness of the folder is checked only for caught signals, since SIGKILL leaves the
    // command no chance to remove anything.
    if (c.caught) EXPECT_TRUE(std::filesystem::is_empty(sandbox.temp_folder()));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("out.png")));
  }
}

}  // namespace
}  // namespace tandrel
