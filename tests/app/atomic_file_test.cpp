// The atomic file writer: whole files replaced at once where the folder allows it, rewritten in
// place where only the file may be written, and refused where neither works.

#include "core/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tandrel {
namespace {

// An unopenable file reads as a marker text, so it never matches any content a test expects.
QByteArray read_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT returns only from this helper. The calling test is marked failed but goes on.
void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Gives the path in the local 8-bit encoding, the form of path that write_file_atomically takes.
std::string bytes_of(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Runs `step` as a user whom folder permissions bind: as root, in a child process that has
// become "nobody" (the sandbox is handed to that user first); otherwise right here.
bool as_ordinary_user(const QString& sandbox, const std::function<bool()>& step) {
  // Without root, folder modes already bind this process, so the step runs in place.
  if (::geteuid() != 0) return step();
  constexpr uid_t NOBODY = 65534;
  const QByteArray root = QFile::encodeName(sandbox);
  // lchown changes the owner of a link itself, not of its target, and the recursion never enters a
  // linked folder, so only entries inside the sandbox change hands.
  std::function<void(const QString&)> hand_over = [&](const QString& path) {
    EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), NOBODY, NOBODY), 0);
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
      for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot))
        hand_over(path + QLatin1Char('/') + name);
  };
  // Ownership is handed over before the fork, so the child finds the files already its own.
  hand_over(sandbox);
  const pid_t child = ::fork();
  // Groups, then group id, then user id are dropped in that order, because once the user id is no
  // longer root the other two can no longer be changed. _exit leaves the child without running the
  // parent's exit handlers.
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
    ::_exit(dropped && step() ? 0 : 1);
  }
  // A child that died on a signal, failed to drop its rights or failed the step all count as
  // false.
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test gets a fresh temporary folder, which is removed with the fixture.
class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  // Lists hidden and system entries too, so a leftover temporary file shows up in the checks.
  QStringList entries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  QTemporaryDir dir_;
};

// Covers a new file with a non-ASCII name, the replacement of a longer file, and a write through a
// symbolic link.
TEST_F(AtomicFile, CreatesOrReplacesTheWholeFile) {
  QString error;
  ASSERT_TRUE(write_file_atomically(bytes_of(path("新規.json")), "{\n}", &error)) << error.toStdString();
  EXPECT_EQ(read_bytes(path("新規.json")), "{\n}");

  write_bytes(path("old.json"), "a much longer old content");
  // A mode other than the usual default, so the check below shows the new file keeps the old
  // file's permission bits.
  ASSERT_EQ(::chmod(QFile::encodeName(path("old.json")).constData(), 0640), 0);
  ASSERT_TRUE(write_file_atomically(bytes_of(path("old.json")), "new"));
  EXPECT_EQ(read_bytes(path("old.json")), "new");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path("old.json")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A link is written through and stays a link.
  ASSERT_TRUE(QFile::link(QStringLiteral("old.json"), path("link.json")));
  ASSERT_TRUE(write_file_atomically(bytes_of(path("link.json")), "through the link"));
  EXPECT_TRUE(QFileInfo(path("link.json")).isSymLink());
  EXPECT_EQ(read_bytes(path("old.json")), "through the link");

  EXPECT_EQ(entries(), (QStringList{"link.json", "old.json", "新規.json"})) << "no temporary file is left";
}

TEST_F(AtomicFile, RefusesWhatItCannotWriteAndLeavesNothing) {
  // A file whose name matches the non-UTF-8 name after lossy decoding. It must stay untouched, so
  // a refused name is never written under its decoded look-alike.
  write_bytes(path("caf\uFFFD.json"), "look-alike");
  struct Case {
    const char* name;
    std::string target;
    const char* reason;  // the box's reason, in Japanese (Qt's own texts are English)
  };
  const Case cases[] = {
      {"a name that is not UTF-8", bytes_of(dir_.path()) + "/caf\xE9.json", "ファイル名を正確に扱えません"},
      {"a missing folder", bytes_of(path("missing/settings.json")), "保存先のフォルダが見つかりません"},
      {"a folder in the way", bytes_of(dir_.path()), nullptr},
      {"an empty path", "", "ファイル名を正確に扱えません"},
  };
  // Every case must fail with some message. The text is compared only where a reason is given.
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(write_file_atomically(c.target, "new", &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    if (c.reason) EXPECT_EQ(error, QString::fromUtf8(c.reason)) << c.name;
  }
  EXPECT_EQ(read_bytes(path("caf\uFFFD.json")), "look-alike");
  EXPECT_EQ(entries(), QStringList{"caf\uFFFD.json"});
}

// A folder of mode 0555 cannot take a temporary file beside the target, so a writable file is
// rewritten in place, a 0444 file is refused and a missing file cannot be created.
TEST_F(AtomicFile, ReadOnlyFolderRewritesAWritableFileInPlace) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("locked")));
  const QString locked = path("locked");
  write_bytes(locked + QStringLiteral("/settings.json"), "a much longer old content");
  write_bytes(locked + QStringLiteral("/frozen.json"), "frozen");
  ASSERT_EQ(::chmod(QFile::encodeName(locked + QStringLiteral("/frozen.json")).constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);

  // Root ignores these modes, so the writes run as an ordinary user.
  const bool outcome = as_ordinary_user(dir_.path(), [&] {
    return write_file_atomically(bytes_of(locked + QStringLiteral("/settings.json")), "new") &&
           !write_file_atomically(bytes_of(locked + QStringLiteral("/frozen.json")), "new") &&
           !write_file_atomically(bytes_of(locked + QStringLiteral("/absent.json")), "new");
  });
  ::chmod(QFile::encodeName(locked).constData(), 0755);
  EXPECT_TRUE(outcome);
  EXPECT_EQ(read_bytes(locked + QStringLiteral("/settings.json")), "new");
  EXPECT_EQ(read_bytes(locked + QStringLiteral("/frozen.json")), "frozen");
  // Only the two original files remain, so no temporary file was left in the locked folder.
  EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"frozen.json", "settings.json"}));
}

}  // namespace
}  // namespace tandrel
