// tandrel-cli as a command-line tool: help for the tool and for each sub-command, the version,
// usage errors, and a reader that closes the pipe early.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed to posix_spawn so the child inherits the test's own environment.
extern char** environ;

namespace tandrel {
namespace {

struct ProcessRun {
  int exit_code;
  QString out;
  QString err;
};

// Passes the arguments unchanged and waits up to 120 s. The return value of waitForFinished is
// ignored, so a run that times out still reports whatever exit code and output QProcess holds.
ProcessRun run_cli(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(TANDREL_CLI_PATH), args);
  process.waitForFinished(120000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// The sub-commands the overview names, from its usage lines.
QStringList subcommands(const QString& overview) {
  QStringList names;
  // MultilineOption makes ^ match at the start of every line. Each "usage: tandrel-cli NAME" line
  // then contributes its lowercase NAME, in order of appearance.
  const QRegularExpression usage(QStringLiteral("^usage: tandrel-cli ([a-z]+)"),
                                 QRegularExpression::MultilineOption);
  for (auto it = usage.globalMatch(overview); it.hasNext();) names << it.next().captured(1);
  return names;
}

// The columns a terminal gives `line`: two for a wide (CJK, full-width) character, one otherwise.
int display_columns(const QString& line) {
  int columns = 0;
  // toUcs4 joins surrogate pairs, so each code point counts once. For example, "検索 a" counts 2 + 2
  // + 1 + 1 = 6 columns.
  for (const char32_t c : line.toUcs4()) {
    // The ranges cover Hangul Jamo, CJK and kana blocks (except U+303F), Hangul syllables,
    // compatibility ideographs, compatibility forms, full-width forms and the supplementary
    // ideograph planes.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    columns += wide ? 2 : 1;
  }
  return columns;
}

// The help texts are also the manual page, which indents them by seven columns: read in a
// terminal of 100 columns, no line may run past it.
TEST(CliTool, EveryHelpLineFitsAHundredColumnsInTheManualPage) {
  // The overview's own help is checked along with the help of every sub-command it lists.
  const QString overview = run_cli({QStringLiteral("--help")}).out;
  QStringList texts{overview};
  for (const QString& name : subcommands(overview)) {
    texts << run_cli({name, QStringLiteral("--help")}).out;
  }
  for (const QString& text : texts) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      // 100 - 7 = 93 columns is the widest line allowed, leaving room for the manual page's
      // indent.
      EXPECT_LE(display_columns(line), 100 - 7) << line.toStdString();
    }
  }
}

TEST(CliTool, HelpDescribesEverySubcommandAndItsOptions) {
  const ProcessRun overview = run_cli({QStringLiteral("--help")});
  EXPECT_EQ(overview.exit_code, 0);
  EXPECT_TRUE(overview.err.isEmpty()) << overview.err.toStdString();
  const QStringList names = subcommands(overview.out);
  for (const char* known : {"search", "content", "thumb"})
    EXPECT_TRUE(names.contains(QLatin1String(known))) << known << "\n" << overview.out.toStdString();
  // The short flag must print byte-for-byte the same overview as --help.
  EXPECT_EQ(run_cli({QStringLiteral("-h")}).out, overview.out);

  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
      const ProcessRun help = run_cli({name, flag});
      EXPECT_EQ(help.exit_code, 0);
      EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: tandrel-cli ") + name))
          << help.out.toStdString();
      EXPECT_TRUE(help.err.isEmpty());
      // Every option of the usage line is explained below it.
      const QString usage_line = help.out.section(QLatin1Char('\n'), 0, 0);
      const QString body = help.out.section(QLatin1Char('\n'), 1);
      const QRegularExpression option(QStringLiteral("(--[a-z-]+|-0)"));
      for (auto it = option.globalMatch(usage_line); it.hasNext();) {
        const QString text = it.next().captured(1);
        EXPECT_TRUE(body.contains(text)) << text.toStdString();
      }
    }
  }
  // The search options that its parser accepts are all described.
  const QString search_help = run_cli({QStringLiteral("search"), QStringLiteral("--help")}).out;
  // These options are listed here by hand, independently of the usage line, so an option missing
  // from both the usage line and the body is still caught.
  for (const char* option : {"--folder", "--keyword", "--exclude", "--mode", "--size-min",
                             "--size-max", "--start-date", "--end-date", "--no-subfolders",
                             "--list", "--content", "-0"})
    EXPECT_TRUE(search_help.contains(QLatin1String(option))) << option;
}

TEST(CliTool, VersionAndUsageErrors) {
  const ProcessRun version = run_cli({QStringLiteral("--version")});
  EXPECT_EQ(version.exit_code, 0);
  // Exact text, including the trailing newline.
  EXPECT_EQ(version.out, QStringLiteral("tandrel-cli 8.75\n"));

  struct Case {
    QStringList args;
    QString usage;  // what the usage line on standard error starts with
  };
  const Case cases[] = {
      {{}, QStringLiteral("usage: tandrel-cli ")},
      {{QStringLiteral("--bogus")}, QStringLiteral("usage: tandrel-cli ")},
      {{QStringLiteral("frobnicate")}, QStringLiteral("usage: tandrel-cli ")},
      {{QStringLiteral("search"), QStringLiteral("--bogus")}, QStringLiteral("usage: tandrel-cli search")},
      {{QStringLiteral("search"), QStringLiteral("--folder")}, QStringLiteral("usage: tandrel-cli search")},
      {{QStringLiteral("content"), QStringLiteral("only-one")}, QStringLiteral("usage: tandrel-cli content")},
      {{QStringLiteral("thumb"), QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b")},
       QStringLiteral("usage: tandrel-cli thumb")},
  };
  // Every usage error must exit 2, print nothing on standard output, and show the expected usage
  // line on standard error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const ProcessRun run = run_cli(c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.out.isEmpty());
    // The usage line is either the first line of standard error or follows an earlier line, such
    // as an error message.
    EXPECT_TRUE(run.err.contains(QStringLiteral("\n") + c.usage) || run.err.startsWith(c.usage))
        << run.err.toStdString();
  }
}

// Every error line ("tandrel-cli: ..." or "tandrel-cli SUBCOMMAND: ...") speaks Japanese; a bad
// invocation always says what is wrong before its usage line.
TEST(CliTool, ErrorMessagesAreJapanese) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString missing = dir.filePath(QStringLiteral("missing.txt"));
  const QString out_png = dir.filePath(QStringLiteral("out.png"));
  const QString out_xlsx = dir.filePath(QStringLiteral("out.xlsx"));
  struct Case {
    QStringList args;
    int exit_code;
  };
  const Case cases[] = {
      {{}, 2},
      {{QStringLiteral("--bogus")}, 2},
      {{QStringLiteral("frobnicate")}, 2},
      {{QStringLiteral("search"), QStringLiteral("--bogus")}, 2},
      {{QStringLiteral("search"), QStringLiteral("--folder")}, 2},
      {{QStringLiteral("search"), QStringLiteral("--mode"), QStringLiteral("XOR")}, 2},
      {{QStringLiteral("search"), QStringLiteral("--list"), missing}, 2},
      {{QStringLiteral("content"), QStringLiteral("only-one")}, 2},
      {{QStringLiteral("content"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
       2},
      {{QStringLiteral("thumb"), QStringLiteral("a"), QStringLiteral("x"), out_png}, 2},
      {{QStringLiteral("thumb"), QStringLiteral("a")}, 2},
      {{QStringLiteral("excel")}, 2},
      {{QStringLiteral("excel"), QStringLiteral("--bogus"), out_xlsx}, 2},
      {{QStringLiteral("excel"), QStringLiteral("--list"), missing, out_xlsx}, 2},
      {{QStringLiteral("excel"), QStringLiteral("--list"), missing, QStringLiteral("/a"), out_xlsx},
       2},
      {{QStringLiteral("list")}, 2},
      {{QStringLiteral("list"), missing, missing}, 2},
      {{QStringLiteral("map")}, 2},
      {{QStringLiteral("map"), out_png}, 2},
      {{QStringLiteral("map"), QStringLiteral("--scale"), QStringLiteral("abc"),
        QStringLiteral("/a/b.txt"), out_png},
       2},
      {{QStringLiteral("map"), QStringLiteral("--colour"), QStringLiteral("red"),
        QStringLiteral("/a/b.txt"), out_png},
       2},
      {{QStringLiteral("map"), QStringLiteral("--list"), missing, out_png}, 2},
      {{QStringLiteral("map"), QStringLiteral("/a/b.txt"),
        dir.filePath(QStringLiteral("no/such/out.png"))},
       1},
      {{QStringLiteral("undo"), QStringLiteral("--bogus")}, 2},
      {{QStringLiteral("undo"), QStringLiteral("a"), QStringLiteral("b")}, 2},
      {{QStringLiteral("undo"), QStringLiteral("no-such-batch")}, 2},
  };
  // The optional group admits a sub-command name before the colon; the captured message is
  // everything after it.
  const QRegularExpression error_line(QStringLiteral("^tandrel-cli(?: [a-z]+)?: (.*)$"),
                                      QRegularExpression::MultilineOption);
  // Hiragana and katakana (U+3040..U+30FF) and the CJK unified ideographs (U+4E00..U+9FFF); one
  // such character marks a message as Japanese.
  const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const ProcessRun run = run_cli(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    int messages = 0;
    for (auto it = error_line.globalMatch(run.err); it.hasNext(); ++messages) {
      const QString message = it.next().captured(1);
      EXPECT_TRUE(message.contains(japanese)) << message.toStdString();
    }
    // Each run must print at least one error line, so a case that says nothing fails even though
    // there is nothing to check for Japanese.
    EXPECT_GE(messages, 1) << run.err.toStdString();
  }
  // The map case that exits 1, a write into a missing folder, must not create out.png either.
  EXPECT_FALSE(QFile::exists(out_png));
  EXPECT_FALSE(QFile::exists(out_xlsx));
}

// Without XDG_RUNTIME_DIR (a login without a session, cron, a container) Qt warns in English
// about its runtime folder; tandrel-cli prints only its own lines, which are Japanese.
TEST(CliTool, PrintsOnlyItsOwnLinesWithoutARuntimeFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A real image, plus a list naming it, so that every run below has valid input and is expected
  // to succeed.
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const QString image = dir.filePath(QStringLiteral("picture.png"));
  ASSERT_TRUE(picture.save(image));
  const QString list = dir.filePath(QStringLiteral("list.txt"));
  {
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image.toUtf8() + "\n");
  }
  const QStringList runs[] = {
      {QStringLiteral("thumb"), image, QStringLiteral("32"), dir.filePath(QStringLiteral("t.png"))},
      {QStringLiteral("excel"), QStringLiteral("--thumbnails"), image,
       dir.filePath(QStringLiteral("o.xlsx"))},
      {QStringLiteral("map"), image, dir.filePath(QStringLiteral("m.png"))},
      {QStringLiteral("list"), list},
      {QStringLiteral("search"), QStringLiteral("--folder"), dir.path()},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Both variables are removed from the child's environment only; the test's own environment stays
  // unchanged.
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"));
  for (const QStringList& args : runs) {
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TANDREL_CLI_PATH), args);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("QStandardPaths"))) << err.toStdString();
    // Every non-empty line on standard error must contain Japanese, so any stray English warning
    // fails the run.
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      EXPECT_TRUE(line.contains(japanese)) << line.toStdString();
    }
  }
}

// The raw waitpid status, decoded with the W* macros, and the full text of standard error.
struct PipeRun {
  int wait_status;
  std::string err;
};

// Runs the CLI with standard output going into a pipe whose reader is already gone.
PipeRun run_into_closed_pipe(const std::vector<std::string>& args, const std::string& err_file) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The read end is closed before the spawn, so no reader exists and the child's writes to
  // standard output hit a pipe without a reader.
  close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's write end becomes the child's standard output. Standard error goes to err_file,
  // opened by the child with mode 0600 and truncated on each run.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn takes char* arguments, hence const_cast. The strings in args stay alive until
  // posix_spawn returns, and the list ends with nullptr as execve requires.
  std::vector<char*> argv{const_cast<char*>(TANDREL_CLI_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, TANDREL_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copy of the write end, so only the child holds the pipe.
  close(fds[1]);
  int status = 0;
  // Retries when a signal interrupts the wait, so status always comes from the finished child.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::ifstream in(err_file);
  // Reads err_file whole into a string.
  return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(CliTool, AClosedPipeEndsTheOutputQuietly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string root = dir.path().toStdString();
  std::filesystem::create_directory(root + "/tree");
  // 2000 empty files whose names contain "hit" give the search many lines to print.
  for (int i = 0; i < 2000; ++i) std::ofstream(root + "/tree/hit_" + std::to_string(i) + ".txt");

  const std::vector<std::vector<std::string>> commands = {
      {"search", "--folder", root + "/tree", "--keyword", "hit"},
      {"--help"},
      {"search", "--help"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const PipeRun run = run_into_closed_pipe(args, root + "/err.txt");
    // Ended the way a pipeline member is expected to: by SIGPIPE, without a word.
    EXPECT_TRUE(WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == SIGPIPE)
        << run.wait_status;
    // "rror" matches both "Error" and "error".
    EXPECT_EQ(run.err.find("rror"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Broken pipe"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tandrel
