// The trash works on path bytes: it moves exactly the item it was given, never a look-alike,
// never replaces anything already in the trash, and writes the info file the freedesktop.org
// trash readers expect. Every test keeps its trash in its own sandbox (XDG_DATA_HOME).

#include "platform/desktop_services.h"
#include "platform/freedesktop_trash.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tandrel {
namespace {

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    root_ = sandbox_.path().toStdString();
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home_ = old;
    data_home_ = root_ + "/data";
    ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    folder_ = root_ + "/work";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (old_data_home_) ::setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
  std::string trashed(const std::string& name) const { return data_home_ + "/Trash/files/" + name; }
  std::string info(const std::string& name) const {
    return data_home_ + "/Trash/info/" + name + ".trashinfo";
  }

  QTemporaryDir sandbox_;
  std::string root_, data_home_, folder_;
  std::optional<std::string> old_data_home_;
};

// "café.txt" in Latin-1 is not UTF-8; as text it would read as "caf\uFFFD.txt", which is the
// name of the other file in the folder.
TEST_F(Trash, MovesExactlyTheNamedFileBesideItsLookAlike) {
  const std::string latin1 = "caf\xE9.txt";
  const std::string replacement = "caf\xEF\xBF\xBD.txt";
  struct Case {
    std::string victim, bystander;
  };
  int index = 0;
  for (const Case& c : {Case{latin1, replacement}, Case{replacement, latin1}}) {
    SCOPED_TRACE(c.victim);
    const std::string folder = folder_ + "/" + std::to_string(++index);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    write_file(folder + "/" + c.victim, "victim");
    write_file(folder + "/" + c.bystander, "bystander");
    QString reason;
    ASSERT_TRUE(move_to_trash(folder + "/" + c.victim, &reason)) << reason.toStdString();
    EXPECT_FALSE(present(folder + "/" + c.victim));
    EXPECT_EQ(read_file(folder + "/" + c.bystander), "bystander");
    EXPECT_EQ(read_file(trashed(c.victim)), "victim");
    EXPECT_FALSE(present(trashed(c.bystander)));

    const std::optional<std::string> record = read_file(info(c.victim));
    ASSERT_TRUE(record);
    const std::string encoded =
        QByteArray::fromStdString(folder + "/" + c.victim).toPercentEncoding("/").toStdString();
    EXPECT_EQ(record->rfind("[Trash Info]\nPath=" + encoded + "\nDeletionDate=", 0), 0u) << *record;
    // The sandbox cannot remove a name that is not UTF-8 by itself.
    for (const std::string& leftover : {folder + "/" + c.bystander, trashed(c.victim), info(c.victim)})
      ::unlink(leftover.c_str());
  }
}

// A name of 246 to 255 bytes cannot have an info file of its own name plus ".trashinfo": it goes
// to the trash under a shorter unique name, and its info file keeps the whole original path.
TEST_F(Trash, NamesTooLongForAnInfoFileGoUnderAShorterNameAndKeepTheirPath) {
  std::string japanese;
  for (int i = 0; i < 81; ++i) japanese += "\xe3\x81\x82";  // 243 bytes of "あ"
  const std::vector<std::string> names = {
      std::string(242, 'a') + ".txt",       // 246 bytes
      std::string(251, 'b') + ".txt",       // 255 bytes
      japanese + ".txt",                    // 247 bytes, cut between whole characters
      std::string(249, 'c') + "1.txt",      // these two differ only beyond the cut
      std::string(249, 'c') + "2.txt",
      std::string(200, 'd') + "." + std::string(54, 'e'),  // a long extension
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    write_file(folder_ + "/" + name, "content of " + name);
    QString reason;
    ASSERT_TRUE(move_to_trash(folder_ + "/" + name, &reason)) << reason.toStdString();
    EXPECT_FALSE(present(folder_ + "/" + name));
  }
  // Each item and its info file, found by listing the trash.
  const QDir files(QString::fromStdString(data_home_ + "/Trash/files"));
  const QStringList entries = files.entryList(QDir::Files | QDir::Hidden);
  ASSERT_EQ(entries.size(), qsizetype(names.size()));
  std::vector<std::string> restored;
  for (const QString& entry : entries) {
    const std::string stored = QFile::encodeName(entry).toStdString();
    EXPECT_LE(stored.size() + std::strlen(".trashinfo"), 255u) << stored;
    EXPECT_TRUE(QString::fromUtf8(stored.data(), qsizetype(stored.size())).toUtf8().toStdString() ==
                stored)
        << "the cut split a character: " << stored;
    const std::optional<std::string> record = read_file(info(stored));
    ASSERT_TRUE(record) << stored;
    const auto begin = record->find("Path=") + 5;
    const std::string original =
        QByteArray::fromPercentEncoding(
            QByteArray::fromStdString(record->substr(begin, record->find('\n', begin) - begin)))
            .toStdString();
    // A restore by the info file gives the item its own name and contents back.
    ASSERT_EQ(::rename(trashed(stored).c_str(), original.c_str()), 0) << original;
    EXPECT_EQ(read_file(original), "content of " + original.substr(folder_.size() + 1));
    restored.push_back(original.substr(folder_.size() + 1));
  }
  std::sort(restored.begin(), restored.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(restored, expected);
}

TEST_F(Trash, NeverReplacesWhatIsAlreadyInTheTrash) {
  ASSERT_EQ(::mkdir((folder_ + "/second").c_str(), 0755), 0);
  write_file(folder_ + "/report.pdf", "first");
  write_file(folder_ + "/second/report.pdf", "second");
  write_file(folder_ + "/notes", "first notes");
  ASSERT_TRUE(move_to_trash(folder_ + "/report.pdf"));
  ASSERT_TRUE(move_to_trash(folder_ + "/second/report.pdf"));
  EXPECT_EQ(read_file(trashed("report.pdf")), "first");
  EXPECT_EQ(read_file(trashed("report_2.pdf")), "second");
  EXPECT_TRUE(present(info("report_2.pdf")));

  // A file left in files/ without its info file keeps its name too.
  write_file(trashed("notes"), "orphan");
  ASSERT_TRUE(move_to_trash(folder_ + "/notes"));
  EXPECT_EQ(read_file(trashed("notes")), "orphan");
  EXPECT_FALSE(present(info("notes")));
  EXPECT_EQ(read_file(trashed("notes_2")), "first notes");
}

TEST_F(Trash, FoldersAndLinksGoThemselves) {
  ASSERT_EQ(::mkdir((folder_ + "/album").c_str(), 0755), 0);
  write_file(folder_ + "/album/a.jpg", "a");
  write_file(folder_ + "/target.txt", "target");
  ASSERT_EQ(::symlink("target.txt", (folder_ + "/link.txt").c_str()), 0);

  ASSERT_TRUE(move_to_trash(folder_ + "/album/"));  // a trailing slash names the folder
  EXPECT_EQ(read_file(trashed("album/a.jpg")), "a");
  ASSERT_TRUE(move_to_trash(folder_ + "/link.txt"));
  EXPECT_EQ(read_file(folder_ + "/target.txt"), "target");
  char link[64] = {};
  ASSERT_GT(::readlink(trashed("link.txt").c_str(), link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "target.txt");
}

TEST_F(Trash, RefusesWithAReason) {
  write_file(folder_ + "/kept.txt", "kept");
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {folder_ + "/missing.txt", "ファイルが見つかりません"},
      {folder_ + "/kept.txt/inner", "ファイルが見つかりません"},
      {"", "パスが空です"},
      {folder_ + "/.", "この項目はゴミ箱へ移動できません"},
      {folder_ + "/..", "この項目はゴミ箱へ移動できません"},
      {"/", "この項目はゴミ箱へ移動できません"},
  };
  for (const Case& c : cases) {
    QString reason;
    EXPECT_FALSE(move_to_trash(c.path, &reason)) << c.path;
    EXPECT_EQ(reason.toStdString(), c.reason) << c.path;
  }
  EXPECT_EQ(read_file(folder_ + "/kept.txt"), "kept");
}

// A volume other than the home one keeps its own trash at its top folder; the sandbox stands in
// for that top folder here.
TEST_F(Trash, VolumeTrashFolderAndRelativeInfoPath) {
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* name;
    void (*prepare)(const std::string& top);
    std::string expected_below_top;
  };
  const Case cases[] = {
      {"no shared .Trash", [](const std::string&) {}, "/.Trash-" + uid},
      {"sticky shared .Trash",
       [](const std::string& top) {
         ::mkdir((top + "/.Trash").c_str(), 0777);
         ::chmod((top + "/.Trash").c_str(), 01777);
       },
       "/.Trash/" + uid},
      {"shared .Trash without the sticky bit",
       [](const std::string& top) { ::mkdir((top + "/.Trash").c_str(), 0777); }, "/.Trash-" + uid},
      {"shared .Trash as a link to a sticky folder",
       [](const std::string& top) {
         ::mkdir((top + "/elsewhere").c_str(), 0777);
         ::chmod((top + "/elsewhere").c_str(), 01777);
         ::symlink("elsewhere", (top + "/.Trash").c_str());
       },
       "/.Trash-" + uid},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = root_ + "/volume" + std::to_string(++index);
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    c.prepare(top);
    const std::optional<TrashFolder> trash = volume_trash_folder(top);
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->root, top + c.expected_below_top);
    EXPECT_EQ(trash->topdir, top);
    struct stat st {};
    ASSERT_EQ(::lstat(trash->root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(::mkdir((top + "/photos").c_str(), 0755), 0);
    write_file(top + "/photos/a b#.jpg", "photo");
    QString reason;
    ASSERT_TRUE(move_into_trash_folder(top + "/photos/a b#.jpg", *trash, &reason))
        << reason.toStdString();
    EXPECT_EQ(read_file(trash->root + "/files/a b#.jpg"), "photo");
    const std::optional<std::string> record = read_file(trash->root + "/info/a b#.jpg.trashinfo");
    ASSERT_TRUE(record);
    EXPECT_NE(record->find("\nPath=photos/a%20b%23.jpg\n"), std::string::npos) << *record;
  }
}

TEST_F(Trash, VolumeTrashOwnedBySomeoneElseIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  const std::string top = root_ + "/volume";
  ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
  const std::string own = top + "/.Trash-" + std::to_string(::getuid());
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  QString reason;
  EXPECT_FALSE(volume_trash_folder(top, &reason));
  EXPECT_FALSE(reason.isEmpty());
}

}  // namespace
}  // namespace tandrel
