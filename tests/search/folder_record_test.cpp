// Searches that start from the record of an earlier walk, against `find` itself, byte for byte,
// after every kind of change a tree can go through between two searches.

#include "platform/child_process.h"
#include "search/find_process.h"
#include "search/folder_record.h"
#include "search/folder_record_file.h"
#include "search/progress_text.h"
#include "search/search_files.h"
#include "search/tree_walker.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Long enough for every folder of a tree to count as settled (see RECENT_CHANGE_NS).
constexpr auto SETTLE = std::chrono::milliseconds(2100);

class Scratch {
 public:
  Scratch() {
    std::string pattern = "/tmp/tandrel-records-XXXXXX";
    if (mkdtemp(pattern.data())) root_ = pattern;
    chmod(root_.c_str(), 0755);
  }
  ~Scratch() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    if (root_.empty()) return;
    ChildCommand remove;
    remove.args = {"rm", "-rf", "--", root_};
    run_child(remove, std::chrono::seconds(120));
  }
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  std::vector<std::string>& mounts() { return mounts_; }

 private:
  std::string root_;
  std::vector<std::string> mounts_;
};

class ScopedCacheHome {
 public:
  explicit ScopedCacheHome(const std::string& folder) {
    wait_for_folder_record_writes();
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    setenv("TANDREL_FOLDER_RECORDS", "1", 1);
    forget_folder_records();
  }
  ~ScopedCacheHome() {
    wait_for_folder_record_writes();
    if (old_) {
      setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    unsetenv("TANDREL_FOLDER_RECORDS");
    forget_folder_records();
  }

 private:
  std::optional<std::string> old_;
};

void make_file(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

void make_folder(const std::string& path) {
  mkdir(path.c_str(), 0755);
  chmod(path.c_str(), 0755);
}

// A tree of a few levels with files of awkward names.
void build_tree(const std::string& root, std::mt19937& random, int folders) {
  std::vector<std::string> made{root};
  for (int i = 0; i < folders; ++i) {
    const std::string parent = made[random() % made.size()];
    const std::string folder = parent + "/d" + std::to_string(i) + (i % 5 == 0 ? " \xe8\xa6\x8b" : "");
    make_folder(folder);
    made.push_back(folder);
    for (int f = 0; f < int(random() % 6); ++f) make_file(folder + "/f" + std::to_string(f) + (f == 2 ? "\n\xff" : ".txt"));
  }
  make_file(root + "/top.txt");
}

// Random changes of every kind a tree goes through, made by whoever runs the test.
class Changes {
 public:
  // Changes everything below `top`, the folder searched.
  Changes(Scratch& scratch, std::string top, std::mt19937& random, bool may_mount)
      : scratch_(scratch), top_(std::move(top)), random_(random), may_mount_(may_mount) {}

  void apply(int count) {
    for (int i = 0; i < count; ++i) one();
  }

 private:
  void collect(std::vector<std::string>& folders, std::vector<std::string>& files) {
    std::error_code error;
    folders.push_back(top_);
    for (fs::recursive_directory_iterator it(top_, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error)) {
      if (error) break;
      const fs::file_status status = it->symlink_status(error);
      if (fs::is_directory(status)) {
        folders.push_back(it->path().string());
      } else if (fs::is_regular_file(status)) {
        files.push_back(it->path().string());
      }
    }
  }

  std::string fresh_name() { return "n" + std::to_string(counter_++); }

  void one() {
    std::vector<std::string> folders, files;
    collect(folders, files);
    auto pick = [&](const std::vector<std::string>& from) { return from[random_() % from.size()]; };
    std::error_code error;
    const std::string folder = pick(folders);
    switch (random_() % 12) {
      case 0:
        make_file(folder + "/" + fresh_name() + ".txt");
        break;
      case 1: {
        const std::string made = folder + "/" + fresh_name();
        make_folder(made);
        make_file(made + "/inside.txt");
        break;
      }
      case 2:
        if (!files.empty()) fs::remove(pick(files), error);
        break;
      case 3:
        if (folder != top_) fs::remove_all(folder, error);
        break;
      case 4:  // a file renamed, in its folder or into another
        if (!files.empty()) rename(pick(files).c_str(), (pick(folders) + "/" + fresh_name()).c_str());
        break;
      case 5: {  // a folder renamed in place, or moved elsewhere in the tree
        const std::string target = pick(folders);
        if (folder != top_ && target.rfind(folder, 0) != 0) {
          rename(folder.c_str(), (target + "/" + fresh_name()).c_str());
        }
        break;
      }
      case 6:  // a file replaced by a folder of the same name, or the other way round
        if (!files.empty() && random_() % 2) {
          const std::string file = pick(files);
          fs::remove(file, error);
          make_folder(file);
          make_file(file + "/was-a-file.txt");
        } else if (folder != top_) {
          fs::remove_all(folder, error);
          make_file(folder);
        }
        break;
      case 7: {  // a folder's modification time put back a day
        struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 86400, 0}};
        utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
        break;
      }
      case 8:  // closed to everyone but its owner, and open again
      case 9: {
        struct stat status;
        if (folder != top_ && lstat(folder.c_str(), &status) == 0) {
          chmod(folder.c_str(), (status.st_mode & 07777) == 0 ? 0755 : 0000);
        }
        break;
      }
      case 10:  // a file system mounted on a folder, and taken away again
        if (!may_mount_) break;
        if (!scratch_.mounts().empty() && random_() % 2) {
          umount2(scratch_.mounts().back().c_str(), MNT_DETACH);
          scratch_.mounts().pop_back();
        } else if (folder != top_ && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0) {
          scratch_.mounts().push_back(folder);
          make_file(folder + "/on-tmpfs.txt");
          make_folder(folder + "/tmpfs-folder");
          make_file(folder + "/tmpfs-folder/deep.txt");
        }
        break;
      default:  // nothing: the same tree searched again
        break;
    }
  }

  Scratch& scratch_;
  const std::string top_;
  std::mt19937& random_;
  bool may_mount_;
  int counter_ = 0;
};

bool can_mount(const Scratch& scratch) {
  if (geteuid() != 0) return false;
  const std::string probe = scratch.path("mount-probe");
  make_folder(probe);
  const bool ok = mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=1m") == 0;
  if (ok) umount2(probe.c_str(), MNT_DETACH);
  rmdir(probe.c_str());
  return ok;
}

struct Listing {
  std::vector<std::string> paths;
  int denied = 0;
  bool operator==(const Listing& other) const { return paths == other.paths && denied == other.denied; }
};

Listing list_with(PathSource& source, const std::string& folder) {
  Listing out;
  std::string error;
  if (!source.start(folder, true, error)) ADD_FAILURE() << error;
  source.read_paths([&](std::string_view path) {
    out.paths.emplace_back(path);
    return true;
  });
  out.denied = source.finish();
  return out;
}

struct SearchRun {
  std::vector<std::string> matched;
  std::vector<std::string> lines;
};

SearchRun search_through(const std::string& folder, bool with_find) {
  if (with_find) {
    setenv("TANDREL_WALKER", "find", 1);
  } else {
    unsetenv("TANDREL_WALKER");
  }
  SearchRun run;
  SearchFilesRequest request;
  request.folder = folder;
  // Progress lines come every half second, as many as the machine's load makes; every other
  // line (denials, the end) must be the same.
  const std::string progress_start = progress_line(0, 0).substr(0, progress_line(0, 0).find('0'));
  request.progress_callback = [&](const std::string& line) {
    if (line.compare(0, progress_start.size(), progress_start) != 0) run.lines.push_back(line);
  };
  run.matched = search_files(request).matched;
  unsetenv("TANDREL_WALKER");
  return run;
}

TEST(FolderRecords, RandomChangesBetweenSearchesNeverShowAStaleTree) {
  if (find_is_the_path_source()) GTEST_SKIP() << "the walker is not in use";
  Scratch scratch;
  Scratch cache;
  ScopedCacheHome home(cache.root());
  std::mt19937 random(20261215);
  const std::string root = scratch.path("t");
  make_folder(root);
  build_tree(root, random, 60);
  Changes changes(scratch, root, random, can_mount(scratch));
  size_t reused = 0;
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Mostly within the same second as the search before; now and then after the folders have
    // settled, so that their records are given without reading them.
    if (round % 16 == 15) std::this_thread::sleep_for(SETTLE);
    changes.apply(int(random() % 4));
    FindProcess find;
    const Listing expected = list_with(find, root);
    TreeWalker walker(nullptr, nullptr);
    const Listing actual = list_with(walker, root);
    reused += walker.folders_from_record();
    ASSERT_EQ(actual.paths, expected.paths);
    ASSERT_EQ(actual.denied, expected.denied);
    if (round % 8 == 0) {
      const SearchRun by_walker = search_through(root, false);
      const SearchRun by_find = search_through(root, true);
      ASSERT_EQ(by_walker.matched, by_find.matched);
      ASSERT_EQ(by_walker.lines, by_find.lines);
    }
  }
  EXPECT_GT(reused, 0u) << "no search started from a record";
}

TEST(FolderRecords, AFolderChangedJustBeforeItWasReadIsReadAgain) {
  if (find_is_the_path_source()) GTEST_SKIP() << "the walker is not in use";
  Scratch scratch;
  Scratch cache;
  ScopedCacheHome home(cache.root());
  make_folder(scratch.path("t"));
  make_folder(scratch.path("t/old"));
  make_file(scratch.path("t/old/a.txt"));
  std::this_thread::sleep_for(SETTLE);
  make_folder(scratch.path("t/new"));
  make_file(scratch.path("t/new/b.txt"));
  {
    TreeWalker first(nullptr, nullptr);
    list_with(first, scratch.path("t"));
  }
  // Within the same clock tick as the read, a change need not move the folder's times.
  make_file(scratch.path("t/new/c.txt"));
  TreeWalker second(nullptr, nullptr);
  const Listing listed = list_with(second, scratch.path("t"));
  EXPECT_THAT(listed.paths, ::testing::Contains(scratch.path("t/new/c.txt")));
  // The root and "new" changed less than two seconds before their read; "old" had settled.
  EXPECT_EQ(second.folders_from_record(), 1u);
  EXPECT_EQ(second.folders_read_for_record(), 2u);
}

// Searches remember listings unless the user turns it off: without the variable, with "1" and
// with anything but "0" an unchanged folder comes from the record; with "0" every folder is read.
TEST(FolderRecords, AreOnUnlessTurnedOff) {
  if (find_is_the_path_source()) GTEST_SKIP() << "the walker is not in use";
  Scratch scratch;
  Scratch cache;
  ScopedCacheHome home(cache.root());
  make_folder(scratch.path("t"));
  make_folder(scratch.path("t/sub"));
  make_file(scratch.path("t/sub/a.txt"));
  std::this_thread::sleep_for(SETTLE);
  const struct {
    const char* value;  // null: not set
    bool used;
  } cases[] = {{nullptr, true}, {"1", true}, {"yes", true}, {"0", false}};
  for (const auto& c : cases) {
    if (c.value) {
      setenv("TANDREL_FOLDER_RECORDS", c.value, 1);
    } else {
      unsetenv("TANDREL_FOLDER_RECORDS");
    }
    forget_folder_records();
    {
      TreeWalker first(nullptr, nullptr);
      list_with(first, scratch.path("t"));
    }
    TreeWalker second(nullptr, nullptr);
    const Listing listed = list_with(second, scratch.path("t"));
    EXPECT_THAT(listed.paths, ::testing::ElementsAre(scratch.path("t/sub/a.txt")));
    EXPECT_EQ(second.folders_from_record(), c.used ? 2u : 0u) << (c.value ? c.value : "(not set)");
  }
}

// Unchanged folders are looked at from their parents' descriptors; with almost none to hold,
// each is reached again from the root, one name at a time, and a changed one deep inside is
// read from there.
TEST(FolderRecords, WithFewDescriptorsToHoldARecordedTreeIsListedExactly) {
  if (find_is_the_path_source()) GTEST_SKIP() << "the walker is not in use";
  Scratch scratch;
  Scratch cache;
  ScopedCacheHome home(cache.root());
  const std::string root = scratch.path("t");
  make_folder(root);
  size_t folders = 1;
  for (const char* a : {"a", "b", "c"}) {
    make_folder(root + "/" + a);
    ++folders;
    for (const char* b : {"x", "y"}) {
      const std::string inner = root + "/" + a + "/" + b;
      make_folder(inner);
      make_folder(inner + "/deep");
      make_file(inner + "/deep/f.txt");
      make_file(inner + "/g.txt");
      folders += 2;
    }
  }
  std::this_thread::sleep_for(SETTLE);
  {
    TreeWalker first(nullptr, nullptr);
    list_with(first, root);
  }
  WalkerLimits few;
  few.threads = 3;
  few.max_held_descriptors = 1;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "unchanged" : "one deep folder changed");
    if (pass == 1) make_file(root + "/b/y/deep/new.txt");
    FindProcess find;
    const Listing expected = list_with(find, root);
    TreeWalker walker(nullptr, nullptr, few);
    EXPECT_EQ(list_with(walker, root), expected);
    EXPECT_EQ(walker.folders_from_record(), pass == 0 ? folders : folders - 1);
  }
}

TEST(FolderRecords, AFolderInsideARecordedOneStartsFromItsPart) {
  if (find_is_the_path_source()) GTEST_SKIP() << "the walker is not in use";
  Scratch scratch;
  Scratch cache;
  ScopedCacheHome home(cache.root());
  for (const char* folder : {"t", "t/a", "t/a/b", "t/c"}) make_folder(scratch.path(folder));
  for (const char* file : {"t/a/1.txt", "t/a/b/2.txt", "t/c/3.txt"}) make_file(scratch.path(file));
  std::this_thread::sleep_for(SETTLE);
  {
    TreeWalker whole(nullptr, nullptr);
    list_with(whole, scratch.path("t"));
  }
  for (const std::string start : {scratch.path("t/a"), scratch.path("t/a/"), scratch.path("t//a/./b")}) {
    SCOPED_TRACE(start);
    FindProcess find;
    const Listing expected = list_with(find, start);
    TreeWalker inner(nullptr, nullptr);
    EXPECT_EQ(list_with(inner, start), expected);
    EXPECT_GT(inner.folders_from_record(), 0u);
  }
}

// The records on disk: what the next run of the program starts from.
class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (find_is_the_path_source()) GTEST_SKIP() << "the walker is not in use";
    home_.emplace(cache_.root());
    for (const char* folder : {"t", "t/a", "t/a/b", "t/c"}) make_folder(tree_.path(folder));
    for (const char* file : {"t/a/1.txt", "t/a/b/2.txt", "t/c/3.txt", "t/top.txt"}) make_file(tree_.path(file));
    std::this_thread::sleep_for(SETTLE);
    search();  // writes the record
    files_ = record_files();
    ASSERT_EQ(files_.size(), 1u);
  }

  std::vector<std::string> record_files() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_record_directory(), error)) {
      if (entry.path().extension() == ".rec") found.push_back(entry.path().string());
    }
    return found;
  }

  // A search by a program that just started: only the disk holds records.
  size_t search() {
    forget_folder_records();
    FindProcess find;
    const Listing expected = list_with(find, tree_.path("t"));
    size_t reused;
    {
      TreeWalker walker(nullptr, nullptr);
      EXPECT_EQ(list_with(walker, tree_.path("t")), expected);
      reused = walker.folders_from_record();
    }
    wait_for_folder_record_writes();  // the record reaches the disk after the search
    return reused;
  }

  std::shared_ptr<const FolderRecord> loaded() {
    forget_folder_records();
    return load_folder_record(record_key_for(tree_.path("t")));
  }

  Scratch tree_;
  Scratch cache_;
  std::optional<ScopedCacheHome> home_;
  std::vector<std::string> files_;
};

TEST_F(RecordFiles, AreUsedByTheNextRun) {
  EXPECT_NE(loaded(), nullptr);
  EXPECT_EQ(search(), 4u);
  struct stat status;
  ASSERT_EQ(stat(files_[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(RecordFiles, DamagedOrForeignFilesAreIgnoredAndRewritten) {
  std::string good;
  {
    std::ifstream in(files_[0], std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 40u);
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x20;
  const std::vector<std::pair<std::string, std::string>> damages{
      {"garbage", std::string(4096, '\x5a')},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"one bit flipped", flipped},
      {"longer", good + "tail"}};
  for (const auto& [what, bytes] : damages) {
    SCOPED_TRACE(what);
    {
      std::ofstream out(files_[0], std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    EXPECT_EQ(loaded(), nullptr);
    EXPECT_EQ(search(), 0u);  // read again in full, and exactly
    EXPECT_NE(loaded(), nullptr) << "not rewritten";
  }
}

TEST_F(RecordFiles, AFileOfAnotherUserOrThatOthersMayWriteIsNotBelieved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  ASSERT_EQ(chown(files_[0].c_str(), 65534, 65534), 0);
  EXPECT_EQ(loaded(), nullptr);
  EXPECT_EQ(search(), 0u);
  struct stat status;
  ASSERT_EQ(stat(files_[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, geteuid()) << "not rewritten as ours";
  ASSERT_EQ(chmod(files_[0].c_str(), 0666), 0);
  EXPECT_EQ(loaded(), nullptr);
  // A link put in its place is not followed.
  const std::string elsewhere = cache_.path("elsewhere.rec");
  ASSERT_EQ(rename(files_[0].c_str(), elsewhere.c_str()), 0);
  chmod(elsewhere.c_str(), 0600);
  ASSERT_EQ(symlink(elsewhere.c_str(), files_[0].c_str()), 0);
  EXPECT_EQ(loaded(), nullptr);
  EXPECT_EQ(search(), 0u);
  struct stat link_status;
  ASSERT_EQ(lstat(files_[0].c_str(), &link_status), 0);
  EXPECT_TRUE(S_ISREG(link_status.st_mode));
}

TEST_F(RecordFiles, AnotherFolderUnderTheSamePathIsReadInFull) {
  // Another folder, with other contents but the same names and times, where the first was.
  ASSERT_EQ(rename(tree_.path("t").c_str(), tree_.path("was-t").c_str()), 0);
  for (const char* folder : {"t", "t/a", "t/a/b", "t/c"}) make_folder(tree_.path(folder));
  for (const char* file : {"t/a/other.txt", "t/a/b/2.txt", "t/c/3.txt"}) make_file(tree_.path(file));
  EXPECT_EQ(search(), 0u);
  // And another device: a file system mounted over the same path.
  if (geteuid() != 0) return;
  if (mount("tmpfs", tree_.path("t").c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) return;
  make_folder(tree_.path("t/a"));
  make_file(tree_.path("t/a/on-tmpfs.txt"));
  EXPECT_EQ(search(), 0u);
  umount2(tree_.path("t").c_str(), MNT_DETACH);
}

TEST_F(RecordFiles, AWriteCutShortLeavesTheOldRecordOrTheNew) {
  // A record large enough that a write takes a while.
  auto big = std::make_shared<FolderRecord>();
  auto listing = std::make_shared<DirectoryListing>();
  for (int i = 0; i < 400000; ++i) {
    const std::string name = "file-with-a-longish-name-" + std::to_string(i);
    listing->entries.push_back({uint32_t(listing->names.size()), uint32_t(name.size()), DirectoryListing::Kind::File});
    listing->names.append(name).push_back('\0');
  }
  big->listing = listing;
  big->trusted = true;
  const std::string key = record_key_for(tree_.path("t"));
  std::mt19937 random(7);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) save_folder_record(key, *big);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    forget_folder_records();
    // Either record, whole; never a part of one.
    const auto found = load_folder_record(key);
    ASSERT_NE(found, nullptr);
    const size_t entries = found->listing->entries.size();
    EXPECT_TRUE(entries == 400000u || entries == 3u) << entries;
  }
  search();  // exact, whichever record was left
}

// The fuzz target starts from these; a change of the format must bring them along.
TEST(FolderRecords, TheFuzzCorpusHoldsRecordsThatLoad) {
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(TANDREL_SOURCE_DIR "/fuzz/corpus/folder_record_fuzz")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_GE(bytes.size(), 8u);
    const uint64_t sum = folder_record_checksum(std::string_view(bytes).substr(0, bytes.size() - 8));
    std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
    EXPECT_NE(decode_folder_record(bytes, "/k", RecordOwner{}), nullptr) << entry.path();
    ++seen;
  }
  EXPECT_GE(seen, 3u);
}

// Seen as an unprivileged user, who may be shut out of folders: tandrel-cli as `nobody`, each
// run starting from the records the runs before it left on disk.
TEST(FolderRecords, RandomChangesSeenByAnotherUserMatchFind) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  QProcess probe;
  probe.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TANDREL_CLI_PATH, "--version"});
  if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
    GTEST_SKIP() << "nobody cannot run " TANDREL_CLI_PATH;
  }
  Scratch scratch;
  Scratch cache;
  ASSERT_EQ(chown(cache.root().c_str(), 65534, 65534), 0);
  std::mt19937 random(1215);
  const std::string root = scratch.path("t");
  make_folder(root);
  build_tree(root, random, 30);
  Changes changes(scratch, root, random, can_mount(scratch));
  auto run_as_nobody = [&](bool with_find) {
    QProcess process;
    process.setWorkingDirectory("/");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TANDREL_WALKER");
    if (with_find) environment.insert("TANDREL_WALKER", "find");
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(cache.root()));
    environment.insert("TANDREL_FOLDER_RECORDS", "1");
    process.setProcessEnvironment(environment);
    process.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TANDREL_CLI_PATH, "search",
                              "-0", "--folder", QString::fromStdString(root)});
    process.waitForFinished(120000);
    std::string err = process.readAllStandardError().toStdString();
    // The time taken is the one line that may differ.
    const size_t timing = err.find("所要時間");
    if (timing != std::string::npos) err.erase(err.rfind('\n', timing) + 1);
    return std::make_pair(process.readAllStandardOutput().toStdString(), err);
  };
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 8 == 7) std::this_thread::sleep_for(SETTLE);
    changes.apply(int(random() % 4));
    const auto by_walker = run_as_nobody(false);
    const auto by_find = run_as_nobody(true);
    ASSERT_EQ(by_walker.first, by_find.first);
    ASSERT_EQ(by_walker.second, by_find.second);
  }
}

}  // namespace
}  // namespace tandrel
