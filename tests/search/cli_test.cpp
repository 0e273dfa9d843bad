/*
 * Runs the built command-line tool as a child process and checks its output, progress text and
 * exit codes. Most tests go through run_cli, which returns the exit code and the raw stdout and
 * stderr bytes. The signal test starts the tool with QProcess so it has the pid, and puts a fake
 * find first on PATH. Every test writes its files into its own TempTree.
 */
#include "fixture_files.h"
#include "support/cli_run.h"
#include "support/processes.h"
#include "search/path_source.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

using ::testing::HasSubstr;
using testing::TempTree;

using testing::CliRun;
using testing::run_cli;

// Fixture paths are byte strings; they are read as UTF-8 to become QString arguments.
QString q(const std::string& bytes) { return QString::fromUtf8(bytes.c_str()); }

TEST(Cli, SearchPrintsRecordsAndTerminalLines) {
  TempTree tree;
  tree.write("match_one.txt");
  // This name holds a newline. With -0 it must still come out as one record, which
  // newline-separated output could not show.
  tree.write("line\nbreak_match.txt");
  tree.write("other.txt");
  const CliRun nul = run_cli({"search", "--folder", q(tree.root()), "--keyword", "match", "-0"});
  EXPECT_EQ(nul.exit_code, 0);
  QList<QByteArray> records = nul.out.split('\0');
  ASSERT_EQ(records.size(), 3);  // two records and the empty piece after the last NUL
  EXPECT_TRUE(records[2].isEmpty());
  // Each record holds exactly three commas, that is four fields, both for the plain name and for
  // the name with the newline.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(records[i].count(','), 3 + 0) << records[i].constData();
  const QString err = QString::fromUtf8(nul.err);
  // The progress text goes to stderr: first the two fixed start-up lines, then the hit count and
  // the closing line.
  EXPECT_TRUE(err.startsWith(QStringLiteral(
      "V8.75 UIノンブロッキングプレビューを起動します...\nOSレベルでファイル走査中 (find)...\n")))
      << err.toStdString();
  EXPECT_THAT(err.toStdString(), HasSubstr("検索完了。ヒット数: 2\n"));
  EXPECT_THAT(err.toStdString(), HasSubstr("検索完了。結果ウィンドウを開きます。"));
  EXPECT_FALSE(err.contains(QLatin1Char('[')) ) << "no time stamps";
}

TEST(Cli, ListFileTakesTheRefineBranch) {
  TempTree tree;
  const std::string a = tree.write("a.txt", "hello Needle");
  const std::string b = tree.write("b.txt", "nothing");
  // The list pads the first path with spaces and adds an empty line. The refine message below
  // reports 2 entries, so the blank line is not counted, and a.txt is found from its padded line.
  const std::string list = tree.write("list.txt", "  " + a + "  \n\n" + b + "\n");
  const CliRun run = run_cli({"search", "--list", q(list), "--content", "needle"});
  EXPECT_EQ(run.exit_code, 0);
  // The content test ignores case, so only a.txt matches, and its path ends the single output
  // line.
  EXPECT_TRUE(run.out.endsWith(QByteArray(("," + a + "\n").c_str()))) << run.out.constData();
  EXPECT_EQ(run.out.count('\n'), 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("\nメモリ内絞り込み開始... 2件\n")));
}

TEST(Cli, ExitCodes) {
  TempTree tree;
  const std::string file = tree.write("t.txt", "some Text");
  // A picture whose compressed text chunk says "neko".
  const std::string picture = tree.write(
      "p.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x14zTXtprompt\0\0", 24) +
                   std::string("\x78\x9c\xcb\x4b\xcd\xce\x07\x00\x04\x30\x01\xae", 12) +
                   "CRC!" + std::string("\0\0\0\0IENDCRC!", 12));
  struct Case {
    QStringList args;
    int expected;
  };
  // Expected codes are 0 for a match or a search that ran and 1 when content finds nothing. 2
  // covers an unknown option, a missing value, an unknown mode, the refused slash-separated start
  // date, a missing keyword, a missing or directory path, and an unknown command.
  const std::vector<Case> cases = {
      {{"search", "--bogus"}, 2},
      {{"search", "--folder"}, 2},
      {{"search", "--mode", "XOR"}, 2},
      {{"search", "--folder", q(tree.root()), "--start-date", "2024/05/01"}, 2},
      {{"search"}, 0},
      {{"content", q(file), "TEXT"}, 0},
      {{"content", q(file), "absent"}, 1},
      {{"content", q(file)}, 2},
      {{"content", q(tree.path("missing.txt")), "x"}, 2},
      {{"content", q(tree.root()), "x"}, 2},
      {{"content", q(picture), "NEKO"}, 0},
      {{"content", q(picture), "inu"}, 1},
      {{"nonsense"}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_cli(c.args).exit_code, c.expected) << c.args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace tandrel

namespace tandrel {
namespace {

// Killed outright (SIGKILL), the command cannot act: its `find` goes because it is tied to it.
// Interrupted (SIGINT, SIGTERM, SIGHUP), the command ends `find` and whatever that started.
TEST(Cli, FindDoesNotOutliveAKilledSearch) {
  if (!find_is_the_path_source()) GTEST_SKIP() << "the walker inside the process runs no find";
  for (const int signal : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempTree tree;
    const std::string pid_file = tree.path("find.pids");
    // The fake find starts a background sleep, writes its own pid and the sleep's pid to a .part
    // file, then renames it, so the poll never reads a half-written file. It then waits on the
    // sleep.
    const std::string fake = tree.write(
        "bin/find", "#!/bin/sh\nsleep 30 &\necho $$ $! > '" + pid_file + ".part'\nmv '" + pid_file +
                        ".part' '" + pid_file + "'\nwait\n");
    ::chmod(fake.c_str(), 0755);
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", q(tree.path("bin")) + ":" + env.value("PATH"));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(TANDREL_CLI_PATH), {"search", "--folder", q(tree.root())});
    ASSERT_TRUE(cli.waitForStarted());
    QFile pid_text(q(pid_file));
    for (int i = 0; i < 2000 && !pid_text.exists(); ++i) QThread::msleep(25);
    ASSERT_TRUE(pid_text.open(QIODevice::ReadOnly)) << "the fake find never started";
    const QList<QByteArray> ids = pid_text.readAll().simplified().split(' ');
    ASSERT_EQ(ids.size(), 2);
    const pid_t find_pid = pid_t(ids[0].toLongLong());
    const pid_t helper_pid = pid_t(ids[1].toLongLong());
    EXPECT_FALSE(testing::process_gone(find_pid));
    // The signal goes only to the command, never to find. find can end only through what the
    // command does or through whatever ties it to the command.
    ASSERT_EQ(::kill(pid_t(cli.processId()), signal), 0);
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
    // find must end even on SIGKILL. The sleep is checked only for the catchable signals; after
    // SIGKILL the test kills it itself so it does not linger.
    EXPECT_TRUE(testing::wait_until_gone(find_pid)) << "find kept running after its search was killed";
    // What find started can be reached only when the command could act.
    if (signal != SIGKILL) EXPECT_TRUE(testing::wait_until_gone(helper_pid));
    else ::kill(helper_pid, SIGKILL);
  }
}

}  // namespace
}  // namespace tandrel
