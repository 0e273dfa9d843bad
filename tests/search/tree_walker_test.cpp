// The walker against `find` itself, byte for byte, on trees built to trip one of them up.

#include "core/system_error_text.h"
#include "platform/child_process.h"
#include "search/find_process.h"
#include "search/search_files.h"
#include "search/directory_listing.h"
#include "search/tree_walker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A scratch folder under `base` (/tmp is ext4 here, /dev/shm tmpfs: fts orders big folders
// differently on them), removed with `rm -rf`, which copes with trees deeper than PATH_MAX.
class Scratch {
 public:
  explicit Scratch(const std::string& base) {
    std::string pattern = base + "/tandrel-walk-XXXXXX";
    if (mkdtemp(pattern.data())) root_ = pattern;
  }
  ~Scratch() {
    if (root_.empty()) return;
    ChildCommand remove;
    remove.args = {"rm", "-rf", "--", root_};
    run_child(remove, std::chrono::seconds(120));
  }
  bool ok() const { return !root_.empty(); }
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  void file(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    const int fd = open(path(relative).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << relative;
    close(fd);
  }
  void folder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
  void link(const std::string& target, const std::string& relative) const {
    ASSERT_EQ(symlink(target.c_str(), path(relative).c_str()), 0) << relative;
  }

 private:
  std::string root_;
};

struct Listing {
  std::vector<std::string> paths;
  int denied = 0;
};

Listing list_with(PathSource& source, const std::string& folder, bool sub_folders) {
  Listing out;
  std::string error;
  if (!source.start(folder, sub_folders, error)) ADD_FAILURE() << error;
  source.read_paths([&](std::string_view path) {
    out.paths.emplace_back(path);
    return true;
  });
  out.denied = source.finish();
  return out;
}

Listing list_by_find(const std::string& folder, bool sub_folders) {
  FindProcess find;
  return list_with(find, folder, sub_folders);
}

Listing list_by_walker(const std::string& folder, bool sub_folders, WalkerLimits limits = {}) {
  TreeWalker walker(nullptr, nullptr, limits);
  return list_with(walker, folder, sub_folders);
}

// Both depths, both listings equal; and not empty unless said so.
void expect_same_as_find(const std::string& folder, WalkerLimits limits = {}, bool may_be_empty = false) {
  for (const bool sub_folders : {true, false}) {
    SCOPED_TRACE(folder + (sub_folders ? " (with sub-folders)" : " (-maxdepth 1)"));
    const Listing expected = list_by_find(folder, sub_folders);
    const Listing actual = list_by_walker(folder, sub_folders, limits);
    if (!may_be_empty && sub_folders) EXPECT_FALSE(expected.paths.empty());
    EXPECT_EQ(actual.paths, expected.paths);
    EXPECT_EQ(actual.denied, expected.denied);
  }
}

void build_awkward_tree(const Scratch& tree) {
  for (const std::string name :
       {"plain.txt", "line\nfeed.txt", "bad\xff\xfe-bytes.txt", "-dash.txt", "!", "(", ")",
        "with space.txt", "comma,in,name.txt", "\xe8\xa6\x8b\xe7\xa9\x8d.txt", ".hidden"}) {
    for (const std::string folder : {"files", "sub dir", "-x", "!", "(", "line\nfolder", "\xff"}) {
      tree.file("top/" + folder + "/" + name);
    }
  }
  tree.folder("top/empty");
  tree.folder("top/empty/inside/too");
  tree.link("files/plain.txt", "top/link-to-file");
  tree.link("sub dir", "top/link-to-folder");
  tree.link("nowhere", "top/dangling");
  tree.link("loop-b", "top/loop-a");
  tree.link("loop-a", "top/loop-b");
  tree.link("..", "top/sub dir/up");
  tree.link(tree.path("top"), "top/absolute-up");
  // Files deeper down come out after their folder's earlier entries, in fts's order.
  for (int i = 0; i < 30; ++i) tree.file("top/many/d" + std::to_string(i % 7) + "/f" + std::to_string(i));
}

class WalkerAgainstFind : public ::testing::TestWithParam<const char*> {};

TEST_P(WalkerAgainstFind, AwkwardNamesAndLinks) {
  Scratch tree(GetParam());
  ASSERT_TRUE(tree.ok());
  build_awkward_tree(tree);
  expect_same_as_find(tree.path("top"));
  expect_same_as_find(tree.path("top/sub dir"));
  expect_same_as_find(tree.path("top/empty"), {}, true);
}

TEST_P(WalkerAgainstFind, StartingPointsOfEveryShape) {
  Scratch tree(GetParam());
  ASSERT_TRUE(tree.ok());
  build_awkward_tree(tree);
  tree.link("top", "link-to-top");
  for (const std::string& start :
       {tree.path("top/"), tree.path("top//"), tree.path("top/./"), tree.path("link-to-top"),
        tree.path("link-to-top/"), tree.path("top/files/plain.txt"), tree.path("top/link-to-file"),
        tree.path("top/dangling"), tree.path("top/missing"), tree.path("top/sub dir/up"),
        tree.path("top/sub dir/up/")}) {
    expect_same_as_find(start, {}, true);
  }
  // Relative starting points, including words find would read as its expression.
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(tree.path("top"));
  for (const std::string start : {".", "..", "./", "-x", "!", "(", "sub dir", "empty/..", "-x/-dash.txt"}) {
    expect_same_as_find(start, {}, true);
  }
  std::filesystem::current_path(tree.path("top/files"));
  for (const std::string start : {"-dash.txt", "!", "(", ")"}) expect_same_as_find(start, {}, true);
  std::filesystem::current_path(saved);
}

TEST_P(WalkerAgainstFind, FolderOfTwentyThousandEntries) {
  // More than fts's 10,000: sorted by inode on ext4, left in the file system's order on tmpfs.
  Scratch tree(GetParam());
  ASSERT_TRUE(tree.ok());
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "big/e" + std::to_string((i * 7919) % 20000);
    if (i % 500 == 0) {
      tree.file(name + "/inside");
    } else {
      tree.file(name);
    }
  }
  expect_same_as_find(tree.path("big"));
}

TEST_P(WalkerAgainstFind, NestingDeeperThanPathMax) {
  Scratch tree(GetParam());
  ASSERT_TRUE(tree.ok());
  // 300 levels of 20-byte names: about 6,300 bytes of path, beyond PATH_MAX (4,096).
  int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 300; ++level) {
    char name[32];
    std::snprintf(name, sizeof name, "level-%03d-xxxxxxxxx", level);
    ASSERT_EQ(mkdirat(fd, name, 0755), 0);
    const int file = openat(fd, (std::string(name) + ".txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    close(file);
    const int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  close(fd);
  const Listing found = list_by_find(tree.root(), true);
  ASSERT_EQ(found.paths.size(), 300u);
  size_t longest = 0;
  for (const auto& path : found.paths) longest = std::max(longest, path.size());
  EXPECT_GT(longest, size_t(PATH_MAX));
  expect_same_as_find(tree.root());
  // With a single held descriptor the walker reopens folders name by name from the root.
  WalkerLimits tight;
  tight.threads = 4;
  tight.max_held_descriptors = 1;
  expect_same_as_find(tree.root(), tight);
}

TEST_P(WalkerAgainstFind, TightMemoryAndDescriptorBudgetsChangeNothing) {
  Scratch tree(GetParam());
  ASSERT_TRUE(tree.ok());
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 20; ++b) {
      for (int f = 0; f < 5; ++f) {
        tree.file("t/a" + std::to_string(a) + "/b" + std::to_string(b) + "/f" + std::to_string(f));
      }
    }
  }
  WalkerLimits tight;
  tight.threads = 8;
  tight.max_buffered_bytes = 16 << 10;
  tight.max_held_descriptors = 2;
  expect_same_as_find(tree.path("t"), tight);

  TreeWalker walker(nullptr, nullptr, tight);
  list_with(walker, tree.path("t"), true);
  // Each of the 8 readers may finish one listing past the budget, and no more.
  EXPECT_LE(walker.peak_buffered_bytes(), tight.max_buffered_bytes + 8 * (8u << 10));
  EXPECT_LE(walker.peak_held_descriptors(), 2u);
}

TEST_P(WalkerAgainstFind, WithoutHelperThreads) {
  Scratch tree(GetParam());
  ASSERT_TRUE(tree.ok());
  build_awkward_tree(tree);
  WalkerLimits alone;
  alone.threads = 0;
  expect_same_as_find(tree.path("top"), alone);
}

// Mounts `source` on `target` for the length of a test (root only).
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    ChildCommand mount;
    mount.args = {"mount", "--bind", source, target};
    // The target shows the source's entries once the mount took.
    mounted_ = geteuid() == 0 && run_child(mount, std::chrono::seconds(30)) == ChildOutcome::Finished &&
               std::filesystem::exists(target + "/a");
  }
  ~BindMount() {
    if (!mounted_) return;
    ChildCommand unmount;
    unmount.args = {"umount", target_};
    run_child(unmount, std::chrono::seconds(30));
  }
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

TEST_P(WalkerAgainstFind, FolderMountedInsideItselfIsSkippedAsFindSkipsIt) {
  Scratch tree(GetParam());
  ASSERT_TRUE(tree.ok());
  tree.file("loop/f");
  tree.file("loop/a/g");
  tree.folder("loop/a/b");
  BindMount loop(tree.path("loop"), tree.path("loop/a/b"));
  if (!loop.mounted()) GTEST_SKIP() << "cannot bind-mount here";
  expect_same_as_find(tree.path("loop"));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, WalkerAgainstFind, ::testing::Values("/tmp", "/dev/shm"));

size_t thread_count() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(TreeWalker, StopEndsTheWalkAndLeavesNoThreadBehind) {
  Scratch tree("/tmp");
  ASSERT_TRUE(tree.ok());
  for (int a = 0; a < 300; ++a) {
    for (int f = 0; f < 20; ++f) tree.file("t/a" + std::to_string(a) + "/f" + std::to_string(f));
  }
  const size_t threads_before = thread_count();
  std::atomic<bool> stop{false};
  SearchFilesRequest request;
  request.folder = tree.path("t");
  request.stop_event = &stop;
  std::vector<std::string> lines;
  request.progress_callback = [&](const std::string& line) { lines.push_back(line); };
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
  });
  const auto result = search_files(request);
  stopper.join();
  EXPECT_EQ(thread_count(), threads_before);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("検索中... 走査 "));
  EXPECT_THAT(lines.back(), HasSubstr("検索完了。ヒット数: "));
}

TEST(TreeWalker, StopWhileWaitingForAFolderIsSeen) {
  Scratch tree("/tmp");
  ASSERT_TRUE(tree.ok());
  tree.file("t/a/f");
  std::atomic<bool> stop{true};
  TreeWalker walker(&stop, nullptr);
  std::string error;
  walker.start(tree.path("t"), true, error);
  size_t paths = 0;
  walker.read_paths([&](std::string_view) { return ++paths, true; });
  walker.finish();
  EXPECT_EQ(paths, 0u);
}

TEST(TreeWalker, ChosenUnlessFindIsAskedFor) {
  const char* saved = std::getenv("TANDREL_WALKER");
  const std::string saved_value = saved ? saved : "";
  unsetenv("TANDREL_WALKER");
#ifdef __APPLE__
  EXPECT_TRUE(find_is_the_path_source());
#else
  EXPECT_FALSE(find_is_the_path_source());
#endif
  setenv("TANDREL_WALKER", "find", 1);
  EXPECT_TRUE(find_is_the_path_source());
  if (saved) {
    setenv("TANDREL_WALKER", saved_value.c_str(), 1);
  } else {
    unsetenv("TANDREL_WALKER");
  }
}

// A folder whose listing fails midway (an I/O error on its second read) or at once (no memory):
// the walk goes on through the rest of the tree, the entries read before the failure are kept,
// and the notice names the folder with the reason in Japanese.
TEST(TreeWalker, AListingThatFailsIsToldAndTheRestOfTheTreeIsListed) {
  Scratch tree("/tmp");
  ASSERT_TRUE(tree.ok());
  tree.file("t/a/f");
  tree.file("t/z/f");
  // Enough entries for more than one read of 64 KiB.
  constexpr int BROKEN_FILES = 6000;
  for (int i = 0; i < BROKEN_FILES; ++i) tree.file("t/broken/file" + std::to_string(i));
  const std::string broken = tree.path("t/broken");
  const struct {
    int error;
    int failing_read;
    const char* reason;
  } cases[] = {
      {EIO, 1, "読み書きの際に入出力エラーが起きました"},
      {ENOMEM, 0, "メモリが足りません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // Called from the walker's threads: it only reads.
    set_listing_fault_hook([&broken, &c](int fd, int reads_before) {
      const std::string link = "/proc/self/fd/" + std::to_string(fd);
      char target[4096];
      const ssize_t length = readlink(link.c_str(), target, sizeof target);
      const bool ours = length > 0 && std::string(target, std::size_t(length)) == broken;
      return ours && reads_before == c.failing_read ? c.error : 0;
    });
    std::mutex mutex;
    std::vector<std::string> notices;
    TreeWalker walker(nullptr, [&](const std::string& line) {
      std::lock_guard lock(mutex);
      notices.push_back(line);
    });
    const Listing listing = list_with(walker, tree.path("t"), true);
    set_listing_fault_hook({});

    EXPECT_THAT(listing.paths, Contains(tree.path("t/a/f")));
    EXPECT_THAT(listing.paths, Contains(tree.path("t/z/f")));
    const auto kept = std::count_if(listing.paths.begin(), listing.paths.end(),
                                    [&](const std::string& path) { return path.rfind(broken + "/", 0) == 0; });
    if (c.failing_read == 0) {
      EXPECT_EQ(kept, 0);
    } else {
      EXPECT_GT(kept, 0) << "what the first read gave is kept";
      EXPECT_LT(kept, BROKEN_FILES);
    }
    EXPECT_THAT(notices, Contains("⚠ フォルダの一覧を途中までしか読めませんでした: " + broken + "（" + c.reason + "）"));
  }
}

// Every reason the walker and the search can meet has its own Japanese text: no Latin letters,
// and not the general sentence kept for errors nobody expects.
TEST(TreeWalker, ReasonsAreInJapanese) {
  EXPECT_EQ(system_error_text(EMFILE), "同時に開けるファイルの数を超えました");
  EXPECT_EQ(system_error_text(ENOMEM), "メモリが足りません");
  EXPECT_EQ(system_error_text(EIO), "読み書きの際に入出力エラーが起きました");
  // exfat refuses a name that is not UTF-8 with EILSEQ.
  EXPECT_EQ(system_error_text(EILSEQ), "ファイルシステムがこの名前の文字を扱えません");
  const std::string general = system_error_text(100000);
  EXPECT_EQ(general, "予期しないエラーが起きました（エラー番号 100000）");
  for (const int error :
       {ENOENT, ENOTDIR, EACCES, EPERM, ELOOP, ENAMETOOLONG, EILSEQ, EIO, ENOMEM, ENOBUFS, EMFILE,
        ENFILE, EOVERFLOW, EINVAL, ENXIO, ENODEV, ESTALE, ETIMEDOUT, ENOTCONN, EHOSTDOWN,
        EHOSTUNREACH, ECONNREFUSED, ECONNRESET, ECONNABORTED, ENETDOWN, ENETUNREACH, ENOLINK,
        EREMOTEIO, EUCLEAN, EBADMSG, ENODATA, ENOMEDIUM, ENOKEY, EKEYREVOKED, EOPNOTSUPP, ENOSYS,
        EAGAIN, EINTR, EBUSY, EDEADLK, ENOLCK, ECANCELED, ENOEXEC, E2BIG, EBADF, EFAULT}) {
    const std::string text = system_error_text(error);
    SCOPED_TRACE(std::to_string(error) + " " + text);
    EXPECT_NE(text.rfind("予期しない", 0), 0u);
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }));
  }
}

// Sets the inode number of the listed entries whose names begin with "ghost" to 0, as some FUSE
// file systems list entries that are no longer there.
void zero_ghost_inodes(int, char* records, size_t bytes) {
  for (size_t pos = 0; pos < bytes;) {
    auto* entry = reinterpret_cast<struct dirent64*>(records + pos);
    if (std::string_view(entry->d_name).rfind("ghost", 0) == 0) entry->d_ino = 0;
    pos += entry->d_reclen;
  }
}

// An entry listed with inode number 0 is neither handed out nor, for a folder, entered: the C
// library's readdir skips such entries, so find never sees them.
TEST(TreeWalker, EntriesWithoutAnInodeAreSkipped) {
  Scratch tree("/tmp");
  ASSERT_TRUE(tree.ok());
  for (const char* file : {"t/keep.txt", "t/ghost.txt", "t/ghost-folder/inside.txt",
                           "t/sub/ghost-too.txt", "t/sub/real.txt", "t/sub/ghost-deep/x/y.txt"}) {
    tree.file(file);
  }
  set_listing_records_hook(zero_ghost_inodes);
  const Listing deep = list_by_walker(tree.path("t"), true);
  const Listing shallow = list_by_walker(tree.path("t"), false);
  set_listing_records_hook({});
  const auto sorted = [](std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  EXPECT_EQ(sorted(deep.paths),
            (std::vector<std::string>{tree.path("t/keep.txt"), tree.path("t/sub/real.txt")}));
  EXPECT_EQ(shallow.paths, (std::vector<std::string>{tree.path("t/keep.txt")}));
  EXPECT_EQ(deep.denied, 0);
}

}  // namespace
}  // namespace tandrel
