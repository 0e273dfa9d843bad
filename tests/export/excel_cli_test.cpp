// tandrel-cli excel: the same workbook from a shell, with its exit statuses.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>

#include "workbook_reader.h"

namespace tandrel {
namespace {

struct CliRun {
  int status;
  QString errors;
};

CliRun run_cli(const QStringList& args) {
  QProcess cli;
  cli.start(QStringLiteral(TANDREL_CLI_PATH), QStringList{"excel"} + args);
  if (!cli.waitForFinished(120000)) return {-1, {}};
  return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
          QString::fromUtf8(cli.readAllStandardError())};
}

TEST(ExcelCliTest, WritesTheFilesAsRowsInTheOrderGiven) {
  QTemporaryDir dir;
  const QString b = dir.filePath("b =x.txt"), a = dir.filePath("a.TXT");
  std::ofstream(b.toStdString()) << "b";
  std::ofstream(a.toStdString()) << "a";
  const QString list = dir.filePath("list.txt");
  std::ofstream(list.toStdString()) << "  " << b.toStdString() << "\n\n" << a.toStdString() << "\n";
  const QString out = dir.filePath("out.xlsx");
  for (const QStringList& args : {QStringList{b, a, out}, QStringList{"--list", list, out}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const CliRun run = run_cli(args);
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("Excel保存完了: " + out));
    const auto book = testing::read_workbook(out.toStdString());
    ASSERT_EQ(book["rows"].size(), 2u);
    EXPECT_EQ(book["rows"][0]["values"][1], "b =x.txt");
    EXPECT_EQ(book["rows"][1]["values"][2], ".txt");
    EXPECT_EQ(book["rows"][0]["link_path_hex"], testing::hex_of(b.toStdString()));
    EXPECT_EQ(book["rows"][1]["link_path_hex"], testing::hex_of(a.toStdString()));
  }
}

// Files that cannot give a thumbnail still give their rows, and none of them can hold the export
// up: a FIFO (opening it to read would wait for a writer), a corrupt JPEG, a vanished file.
TEST(ExcelCliTest, ThumbnailPassGivesEveryRowWhateverTheFile) {
  QTemporaryDir dir;
  const std::string good = dir.filePath("=good.png").toStdString();
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(QString::fromStdString(good)));
  const std::string corrupt = dir.filePath("corrupt.jpg").toStdString();
  std::ofstream(corrupt) << "\xFF\xD8\xFF\xE0 not really a jpeg";
  const std::string fifo = dir.filePath("pipe.jpg").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string vanished = dir.filePath("vanished.jpg").toStdString();
  const QString out = dir.filePath("out.xlsx");

  const CliRun run = run_cli({"--thumbnails", QString::fromStdString(good), QString::fromStdString(corrupt),
                              QString::fromStdString(fifo), QString::fromStdString(vanished), out});
  ASSERT_EQ(run.status, 0) << run.errors.toStdString();
  const auto book = testing::read_workbook(out.toStdString());
  ASSERT_EQ(book["rows"].size(), 4u);
  EXPECT_EQ(book["rows"][0]["values"][1], "=good.png");
  EXPECT_EQ(book["rows"][0]["values"][0], nullptr);  // the picture's cell holds no text
  for (int row = 1; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_NE(book["rows"][row]["values"][0], nullptr);  // a mark instead of a picture
  }
  EXPECT_EQ(book["pictures"].size(), 1u);
}

TEST(ExcelCliTest, UsageAndFailuresHaveTheirStatus) {
  QTemporaryDir dir;
  const QString file = dir.filePath("f.txt");
  std::ofstream(file.toStdString()) << "f";
  struct Case {
    QStringList args;
    int status;
  };
  const std::vector<Case> cases = {
      {{}, 2},
      {{"--bogus", file, dir.filePath("o.xlsx")}, 2},
      {{"--list", dir.filePath("missing.txt"), dir.filePath("o.xlsx")}, 2},
      {{file, dir.filePath("no/such/folder/o.xlsx")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(run_cli(c.args).status, c.status);
  }
}

// A failure is the program's own line, "tandrel-cli excel: ..." with a Japanese reason, never the
// system's English text.
TEST(ExcelCliTest, AFailureSaysWhyInJapaneseWithTheCommandPrefix) {
  QTemporaryDir dir;
  const QString file = dir.filePath("f.txt");
  std::ofstream(file.toStdString()) << "f";
  struct Case {
    QString out;
    QString reason;
  };
  std::vector<Case> cases = {
      {dir.filePath("no/such/folder/o.xlsx"), "保存先のフォルダが見つかりません"},
  };
  // /sys refuses new files even to root, where a folder without write permission would not.
  const int probe = ::open("/sys/tandrel-probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (probe < 0 && errno == EACCES) cases.push_back({"/sys/o.xlsx", "保存先に書き込む許可がありません"});
  if (probe >= 0) ::close(probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.toStdString());
    const CliRun run = run_cli({file, c.out});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.contains("\ntandrel-cli excel: 出力中にエラーが発生しました: ")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(c.reason)) << run.errors.toStdString();
    const QString message = run.errors.section("tandrel-cli excel: ", 1);
    EXPECT_FALSE(message.contains(QRegularExpression("[A-Za-z]{4,}"))) << message.toStdString();
  }
}

}  // namespace
}  // namespace tandrel
