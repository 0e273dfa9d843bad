// tandrel-cli with list files: `search --save` writes what SAVE TXT writes, `list` reads what
// LOAD TXT reads, with its exit status.

#include <QFile>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/cli_run.h"

namespace tandrel {
namespace {

using ::testing::HasSubstr;

using testing::CliRun;
using testing::run_cli;

// Each test gets its own temporary directory. write() creates or truncates a file there and
// returns its path, and read() returns empty bytes for a file that cannot be opened.
class ListCli : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.path() + "/" + name; }
  QString write(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path(name);
  }
  QByteArray read(const QString& name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QTemporaryDir dir;
};

// The names hold a comma, quotes and a line break, so the saved list must quote them. Three of the
// four names contain "match", which is the count the save message must report.
TEST_F(ListCli, SearchSavesWhatListReadsBack) {
  QDir(dir.path()).mkdir("tree");
  write("tree/match, with comma.txt", "x");
  write("tree/match \"quoted\".txt", "x");
  write("tree/match\nline.txt", "x");
  write("tree/other.txt", "x");
  const CliRun search = run_cli({"search", "--folder", path("tree"), "--keyword", "match", "--save",
                                 path("saved.txt"), "-0"});
  ASSERT_EQ(search.exit_code, 0) << search.err.constData();
  EXPECT_THAT(search.err.toStdString(), HasSubstr("3件のデータを保存しました。\n"));
  const QByteArray saved = read("saved.txt");
  // A saved list starts with the UTF-8 byte-order mark and ends with CR LF. A path containing a
  // comma appears quoted as the first field.
  EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(saved.endsWith("\r\n"));
  EXPECT_TRUE(saved.contains(("\"" + path("tree/match, with comma.txt") + "\",").toUtf8()));

  // With the same -0 flag, list must print byte for byte what search printed.
  const CliRun list = run_cli({"list", path("saved.txt"), "-0"});
  EXPECT_EQ(list.exit_code, 0) << list.err.constData();
  EXPECT_EQ(list.out, search.out) << "the same records, in the same order";
  EXPECT_TRUE(list.err.isEmpty());

  const CliRun lines = run_cli({"list", path("saved.txt")});
  // Without -0, the path holding a line break adds one '\n' beyond the three records, giving four.
  EXPECT_EQ(lines.out.count('\n'), 4) << "three records, one of them with a line break";
}

// Exit status is 0 for readable lists and 2 for every refusal and usage error. Messages are
// matched as substrings because the refusals go on past the shown text.
TEST_F(ListCli, ExitStatusAndMessages) {
  write("two.txt", "/a,b\n");
  write("empty.txt", "");
  write("bare.txt", "  /p/one  \n/p/two\n");
  const struct {
    const char* name;
    QStringList args;
    int exit_code;
    QByteArray out;
    std::string err;
  } cases[] = {
      {"empty file", {"list", path("empty.txt")}, 0, "", ""},
      {"bare paths", {"list", path("bare.txt")}, 0, "N/A,N/A,0.00,/p/one\nN/A,N/A,0.00,/p/two\n", ""},
      {"two fields", {"list", path("two.txt")}, 2, "",
       "1 行目のレコードは 2 列です。リストファイルのレコードは 1 列か 4 列以上でなければなりません。\n"},
      {"folder", {"list", dir.path()}, 2, "", "フォルダはリストファイルとして読み込めません:\n"},
      {"missing", {"list", path("missing.txt")}, 2, "", "ファイルが見つかりません:\n"},
      {"no file", {"list"}, 2, "", "usage: tandrel-cli list FILE [-0]\n"},
      {"two files", {"list", path("bare.txt"), path("two.txt")}, 2, "", "usage:"},
      {"save into a missing folder",
       {"search", "--folder", dir.path(), "--keyword", "bare", "--save", path("no/such/out.txt")}, 2,
       "", "ファイルの保存中にエラーが発生しました:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = run_cli(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Only successful runs are checked for exact output and an empty error stream. An empty c.err
    // matches any text.
    if (c.exit_code == 0) {
      EXPECT_EQ(run.out, c.out);
      EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    }
    EXPECT_THAT(run.err.toStdString(), HasSubstr(c.err));
  }
}

}  // namespace
}  // namespace tandrel
