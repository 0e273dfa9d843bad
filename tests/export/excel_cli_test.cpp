// tandrel-cli excel: the same workbook from a shell, with its exit statuses.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_EQ(book["rows"][1]["link"], a.toStdString());
  }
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

}  // namespace
}  // namespace tandrel
