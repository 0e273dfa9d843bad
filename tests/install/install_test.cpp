// The installed copy: `cmake --install` into a temporary prefix, then the installed CLI renders
// a PDF with the installed module and the installed application starts, takes its folders from
// the command line and closes cleanly.

#include "thumbs/thumb_fixtures.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// finished is false when the run did not end within the timeout, or when the program could not be
// started.
struct ProcessRun {
  bool finished;
  QProcess::ExitStatus status;
  int exit_code;
  QByteArray out;
  QByteArray err;
};

// Waits up to 240 s. On timeout the child is killed and reaped before its status and output are
// read, so no process outlives the call.
ProcessRun run(const QString& program, const QStringList& args, const QString& working_dir = {},
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  if (!working_dir.isEmpty()) process.setWorkingDirectory(working_dir);
  process.start(program, args);
  const bool finished = process.waitForFinished(240000);
  if (!finished) process.kill(), process.waitForFinished();
  return {finished, process.exitStatus(), process.exitCode(), process.readAllStandardOutput(),
          process.readAllStandardError()};
}

// One installation for every test of this file.
class InstalledCopy : public ::testing::Test {
 protected:
  // Installs once for the whole suite into a temporary prefix. The directory lives behind a static
  // pointer, so it survives between tests and is removed in TearDownTestSuite.
  static void SetUpTestSuite() {
    prefix_ = new QTemporaryDir();
    ASSERT_TRUE(prefix_->isValid());
    const ProcessRun install = run(QStringLiteral(TANDREL_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(TANDREL_BINARY_DIR),
                             QStringLiteral("--prefix"), prefix_->path()});
    ASSERT_TRUE(install.finished);
    ASSERT_EQ(install.exit_code, 0) << install.err.toStdString();
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }

  static std::string installed(const std::string& relative) {
    // The prefix goes through QFile::encodeName to give a local 8-bit path that std::filesystem
    // and std::ifstream accept.
    return QFile::encodeName(prefix_->path()).toStdString() + "/" + relative;
  }

  // The environment of a user: nothing points into the build folder.
  static QProcessEnvironment user_environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without TANDREL_MODULE_DIR, modules must be found through the installed layout. The
    // offscreen platform lets the GUI start without a display.
    env.remove(QStringLiteral("TANDREL_MODULE_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
  }

  static QTemporaryDir* prefix_;
};

QTemporaryDir* InstalledCopy::prefix_ = nullptr;

TEST_F(InstalledCopy, PutsEveryFileInItsPlace) {
  const char* files[] = {
      "bin/tandrel",
      "bin/tandrel-cli",
      "lib/tandrel/tandrel-cli-qt",
      "share/applications/org.tandrel.Tandrel.desktop",
      "share/metainfo/org.tandrel.Tandrel.metainfo.xml",
      "share/icons/hicolor/scalable/apps/tandrel.svg",
      "share/icons/hicolor/16x16/apps/tandrel.png",
      "share/icons/hicolor/48x48/apps/tandrel.png",
      "share/icons/hicolor/256x256/apps/tandrel.png",
      "share/man/man1/tandrel.1.gz",
      "share/man/man1/tandrel-cli.1.gz",
      "share/doc/tandrel/copyright",
      "share/doc/tandrel/changelog.gz",
  };
  // Each listed path must be a regular file, not missing and not a folder.
  for (const char* file : files) EXPECT_TRUE(fs::is_regular_file(installed(file))) << file;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string png = installed("share/icons/hicolor/" + std::to_string(size) + "x" +
                                      std::to_string(size) + "/apps/tandrel.png");
    // Each hicolor PNG must have exactly the size its folder name gives.
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(size, size)) << png;
  }
  // Nothing in the installed binaries names the build folder.
  for (const char* binary : {"bin/tandrel", "bin/tandrel-cli"}) {
    std::ifstream in(installed(binary), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // TANDREL_BINARY_DIR "/modules" joins into one literal. The whole binary is searched for it as
    // a byte string.
    EXPECT_EQ(bytes.find(TANDREL_BINARY_DIR "/modules"), std::string::npos) << binary;
  }
}

TEST_F(InstalledCopy, DesktopEntryAndMetainfoPassTheirValidators) {
  const std::string desktop = installed("share/applications/org.tandrel.Tandrel.desktop");
  const ProcessRun entry = run(QStringLiteral("desktop-file-validate"), {QString::fromStdString(desktop)});
  // When the validator is not installed, the process cannot start and finished is false, so this
  // message names the missing package.
  ASSERT_TRUE(entry.finished) << "desktop-file-validate (desktop-file-utils) is missing";
  EXPECT_EQ(entry.exit_code, 0) << entry.out.toStdString() << entry.err.toStdString();
  // Passing with warnings is not enough: any output from the validator fails the test.
  EXPECT_TRUE(entry.out.isEmpty()) << entry.out.toStdString();

  const std::string metainfo = installed("share/metainfo/org.tandrel.Tandrel.metainfo.xml");
  const ProcessRun appstream = run(QStringLiteral("appstreamcli"),
                            {QStringLiteral("validate"), QStringLiteral("--no-net"),
                             QString::fromStdString(metainfo)});
  ASSERT_TRUE(appstream.finished) << "appstreamcli (appstream) is missing";
  EXPECT_EQ(appstream.exit_code, 0) << appstream.out.toStdString() << appstream.err.toStdString();

  std::ifstream in(desktop);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The leading and trailing "\n" make each pattern match a whole line.
  for (const char* line : {"\nName=Tandrel\n", "\nCategories=Utility;FileTools;\n",
                           "\nExec=tandrel %F\n", "\nIcon=tandrel\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The description of the entry in English for every language, and in Japanese for Japanese.
  for (const char* key : {"GenericName", "Comment", "Keywords"}) {
    for (const bool japanese : {false, true}) {
      // "\nComment=" cannot match "\nComment[ja]=" because '=' differs from '['. Each prefix
      // therefore finds only its own entry.
      const std::string prefix = "\n" + std::string(key) + (japanese ? "[ja]=" : "=");
      const size_t at = text.find(prefix);
      ASSERT_NE(at, std::string::npos) << prefix;
      const size_t start = at + prefix.size();
      const std::string value = text.substr(start, text.find('\n', start) - start);
      // A byte with the high bit set is part of a multi-byte UTF-8 character. The plain key must
      // be pure ASCII, and the [ja] key must contain non-ASCII text.
      const bool has_japanese = std::any_of(value.begin(), value.end(), [](char c) { return c & 0x80; });
      EXPECT_EQ(has_japanese, japanese) << prefix << value;
    }
  }
}

// The menu entry names no MIME type: installing Tandrel must not make it the desktop's opener
// of folders (a click on a folder elsewhere would start a second Tandrel instead of the file
// manager). `tandrel DIR...` still takes folders from an "Open with" the user chooses.
TEST_F(InstalledCopy, MenuEntryIsNoDefaultOpener) {
  std::ifstream in(installed("share/applications/org.tandrel.Tandrel.desktop"));
  std::string line;
  while (std::getline(in, line)) EXPECT_NE(line.rfind("MimeType", 0), 0u) << line;
}

// `--help` and `--version` answer without a display (the manual pages are made from them at
// build time), and the manual pages carry the help texts.
TEST_F(InstalledCopy, HelpAndVersionNeedNoDisplay) {
  QProcessEnvironment env = user_environment();
  // Removing the platform and both display variables leaves Qt no display to connect to.
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  for (const char* program : {"tandrel", "tandrel-cli"}) {
    SCOPED_TRACE(program);
    const QString binary = QString::fromStdString(installed(std::string("bin/") + program));
    const ProcessRun help = run(binary, {QStringLiteral("--help")}, {}, env);
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exit_code, 0) << help.err.toStdString();
    // Help may open with a usage line or with "program: " followed by a description.
    EXPECT_TRUE(help.out.startsWith(QByteArray("usage: ") + program) ||
                help.out.startsWith(QByteArray(program) + ": "))
        << help.out.toStdString();
    const ProcessRun version = run(binary, {QStringLiteral("--version")}, {}, env);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.startsWith(QByteArray(program) + " ")) << version.out.toStdString();

    // gzip -dc writes the decompressed page to standard output without touching the installed
    // file.
    const ProcessRun page = run(QStringLiteral("gzip"),
                                {QStringLiteral("-dc"), QString::fromStdString(installed(
                                    std::string("share/man/man1/") + program + ".1.gz"))});
    ASSERT_EQ(page.exit_code, 0);
    EXPECT_TRUE(page.out.contains(".SH NAME\n")) << page.out.toStdString();
    // Manual page source escapes each '-' as "\-", so finding "\-\-version" shows the help text
    // was converted, not copied.
    EXPECT_TRUE(page.out.contains("\\-\\-version")) << "the help text, options escaped";
    if (std::string(program) == "tandrel-cli") {
      // A section for every sub-command that the overview names.
      for (const char* name : {"search", "content", "thumb", "excel", "list", "map", "undo"}) {
        // The page needs a .SS subsection, and the live help a usage line, for each of the seven
        // sub-commands.
        EXPECT_TRUE(page.out.contains(QByteArray(".SS ") + name + "\n")) << name;
        EXPECT_TRUE(help.out.contains(QByteArray("usage: tandrel-cli ") + name)) << name;
      }
    }
  }
}

TEST_F(InstalledCopy, CliRendersAPdfWithTheInstalledModule) {
  // The build folder tells whether this build produced the PDF module; if it did not, the test is
  // skipped.
  if (!fs::exists(std::string(TANDREL_BINARY_DIR) + "/modules/libtandrel_pdf.so"))
    GTEST_SKIP() << "this build has no PDF module";
  ASSERT_TRUE(fs::is_regular_file(installed("lib/tandrel/libtandrel_pdf.so")));
  test::ThumbSandbox sandbox;
  const std::string pdf = sandbox.file("page.pdf");
  test::write_bytes(pdf, test::minimal_pdf(200, 100));
  const std::string out = sandbox.file("page.png");
  const ProcessRun cli = run(QString::fromStdString(installed("bin/tandrel-cli")),
                      {QStringLiteral("thumb"), QString::fromStdString(pdf), QStringLiteral("120"),
                       QString::fromStdString(out)},
                      {}, user_environment());
  ASSERT_TRUE(cli.finished);
  ASSERT_EQ(cli.exit_code, 0) << cli.err.toStdString();
  // The first page at half size (100 x 50 points), which fits the box as it is.
  EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(100, 50));

  // A moved module is found through the override, and only there.
  const std::string moved = sandbox.file("elsewhere");
  fs::create_directory(moved);
  fs::rename(installed("lib/tandrel/libtandrel_pdf.so"), moved + "/libtandrel_pdf.so");
  QProcessEnvironment env = user_environment();
  const ProcessRun without = run(QString::fromStdString(installed("bin/tandrel-cli")),
                          {QStringLiteral("thumb"), QString::fromStdString(pdf),
                           QStringLiteral("120"), QString::fromStdString(out + ".2")},
                          {}, env);
  env.insert(QStringLiteral("TANDREL_MODULE_DIR"), QString::fromStdString(moved));
  const ProcessRun with = run(QString::fromStdString(installed("bin/tandrel-cli")),
                       {QStringLiteral("thumb"), QString::fromStdString(pdf), QStringLiteral("120"),
                        QString::fromStdString(out + ".3")},
                       {}, env);
  // The module goes back before any check, so the installed tree is whole again for the remaining
  // tests.
  fs::rename(moved + "/libtandrel_pdf.so", installed("lib/tandrel/libtandrel_pdf.so"));
  EXPECT_NE(QImage(QString::fromStdString(out + ".2")).size(), QSize(100, 50))
      << "no module, no MuPDF rendering";
  EXPECT_EQ(with.exit_code, 0) << with.err.toStdString();
  EXPECT_EQ(QImage(QString::fromStdString(out + ".3")).size(), QSize(100, 50));
  (void)without;
}

// tandrel-cli loads no Qt library, so that a search starts at the pace of find; its sub-commands
// built on Qt run in the installed helper, and without the helper they say so in Japanese.
TEST_F(InstalledCopy, CliLoadsNoQtAndHandsOverToItsHelper) {
  const QString cli = QString::fromStdString(installed("bin/tandrel-cli"));
  // ldd lists the shared libraries the installed CLI links against; none may be a Qt 6 library.
  const ProcessRun libraries = run(QStringLiteral("ldd"), {cli});
  ASSERT_EQ(libraries.exit_code, 0) << libraries.err.toStdString();
  EXPECT_FALSE(libraries.out.contains("libQt6")) << libraries.out.toStdString();

  test::ThumbSandbox sandbox;
  test::write_bytes(sandbox.file("a.txt"), "a");
  const std::string list = sandbox.file("hits.txt");
  // A search with --save writes a list file, and list then reads it back; list is one of the
  // sub-commands served by the helper.
  const ProcessRun saved = run(cli,
                               {QStringLiteral("search"), QStringLiteral("--folder"),
                                QString::fromStdString(sandbox.file("")), QStringLiteral("--save"),
                                QString::fromStdString(list)},
                               {}, user_environment());
  ASSERT_EQ(saved.exit_code, 0) << saved.err.toStdString();
  const ProcessRun listed = run(cli, {QStringLiteral("list"), QString::fromStdString(list)}, {},
                                user_environment());
  EXPECT_EQ(listed.exit_code, 0) << listed.err.toStdString();
  EXPECT_TRUE(listed.out.contains("/a.txt\n")) << listed.out.toStdString();

  const std::string helper = installed("lib/tandrel/tandrel-cli-qt");
  // With the helper renamed away, list must fail with exit code 2 and a Japanese message naming
  // tandrel-cli-qt, while search still works. The helper is renamed back before any check.
  fs::rename(helper, helper + ".away");
  const ProcessRun without = run(cli, {QStringLiteral("list"), QString::fromStdString(list)}, {},
                                 user_environment());
  const ProcessRun search = run(cli,
                                {QStringLiteral("search"), QStringLiteral("--folder"),
                                 QString::fromStdString(sandbox.file(""))},
                                {}, user_environment());
  fs::rename(helper + ".away", helper);
  EXPECT_EQ(without.exit_code, 2);
  EXPECT_TRUE(without.err.startsWith("tandrel-cli list: ")) << without.err.toStdString();
  EXPECT_TRUE(without.err.contains("tandrel-cli-qt が見つかりません")) << without.err.toStdString();
  EXPECT_EQ(search.exit_code, 0) << "a search needs no helper: " << search.err.toStdString();
}

TEST_F(InstalledCopy, AppStartsWithFoldersFromTheCommandLineAndClosesCleanly) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  // The folder names are local 8-bit paths, used for the files below and compared with the saved
  // entries.
  const std::string root = QFile::encodeName(work.path()).toStdString();
  fs::create_directory(root + "/first");
  fs::create_directory(root + "/second folder");
  std::ofstream(root + "/note.txt") << "not a folder";
  // What the autosave restored stays in the entries the command line does not name.
  nlohmann::ordered_json saved = {{"folders", {"/old/a", "/old/b", "/old/c", "", ""}},
                                  {"kws", {"kept", "", "", "", "", ""}}};
  std::ofstream(root + "/autosave_settings.json") << saved.dump(4);

  QProcessEnvironment env = user_environment();
  // With this variable set, the installed application must start and then exit on its own,
  // normally and with code 0.
  env.insert(QStringLiteral("TANDREL_CLOSE_AFTER_START"), QStringLiteral("1"));
  // work is the working directory, so "first" and "note.txt" are relative to it. note.txt is a
  // file, not a folder, and the trailing slash on "second folder/" is dropped in the saved entry.
  const ProcessRun app = run(QString::fromStdString(installed("bin/tandrel")),
                      {QStringLiteral("first"), QStringLiteral("note.txt"),
                       QString::fromStdString(root + "/second folder/")},
                      work.path(), env);
  ASSERT_TRUE(app.finished);
  EXPECT_EQ(app.status, QProcess::NormalExit);
  EXPECT_EQ(app.exit_code, 0) << app.err.toStdString();

  std::ifstream in(root + "/autosave_settings.json");
  // Parsing without exceptions returns a discarded value when the JSON is invalid, which the next
  // check catches.
  const auto written = nlohmann::ordered_json::parse(in, nullptr, false);
  ASSERT_FALSE(written.is_discarded());
  EXPECT_EQ(written["folders"][0], root + "/first");
  EXPECT_EQ(written["folders"][1], root + "/second folder");
  EXPECT_EQ(written["folders"][2], "/old/c");
  EXPECT_EQ(written["kws"][0], "kept");
}

}  // namespace
}  // namespace tandrel
