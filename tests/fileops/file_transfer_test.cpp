// Copy, move and rename of one file: what a copy carries, never replacing, no partial copies,
// the fallbacks where the kernel or the file system lacks a call.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "fileops/file_transfer.h"
#include "fileops/fs_reason.h"
#include "fileops_fixture.h"

namespace tandrel {
namespace {

using testing::exists;
using testing::FaultHook;
using testing::read_all;
using testing::Scratch;
using testing::SmallVolume;
using Outcome = TransferResult::Outcome;

// Deterministic content with no zero bytes: byte i is 'a' + (7i mod 26), giving "aho…" and
// repeating every 26 bytes, because 7 and 26 share no factor.
std::string sized_content(std::size_t bytes) {
  std::string content(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) content[i] = static_cast<char>('a' + (i * 7) % 26);
  return content;
}

// Uses lstat, so a link is reported as itself and not as its target; a failed call fails the test
// and returns a zeroed struct.
struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Fails step `step` with `error` from its `nth` call on (counting from 1).
FsFaultHook fail_from(FsStep step, int error, int nth = 1) {
  // The counter sits behind a shared pointer, so every copy of the returned hook shares one count.
  auto calls = std::make_shared<int>(0);
  return [=](FsStep at, const std::string&) {
    if (at != step) return 0;
    // Only calls of `step` are counted. With nth 2, the first call returns 0 and the second and
    // every later one return `error`.
    return ++*calls >= nth ? error : 0;
  };
}

// A second volume for moves across volumes: a small tmpfs where we may mount one, else /dev/shm
// when it lies on another device than the scratch folder.
class OtherVolume {
 public:
  // Prefers a freshly mounted 64 MiB tmpfs. Otherwise it uses /dev/shm, but only when that is a
  // different device from the scratch folder. When neither is possible, `folder_` stays empty,
  // which tells a test to skip.
  explicit OtherVolume(const Scratch& scratch) : volume_(scratch, "size=64m") {
    if (volume_.mounted()) {
      folder_ = volume_.path();
      return;
    }
    // Equal st_dev would mean the same file system, where a move would not have to cross volumes.
    struct stat here {}, shm {};
    if (::stat(scratch.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
        here.st_dev != shm.st_dev) {
      shm_scratch_.emplace(QStringLiteral("/dev/shm"));
      // When the scratch folder in /dev/shm cannot be made, `folder_` stays empty.
      if (shm_scratch_->valid()) folder_ = shm_scratch_->path();
    }
  }
  const std::string& folder() const { return folder_; }

 private:
  // Declared first, so it is constructed before the constructor body runs and destroyed after the
  // /dev/shm scratch folder.
  SmallVolume volume_;
  std::optional<Scratch> shm_scratch_;
  std::string folder_;
};

TEST(FileTransfer, CopyCarriesContentsPermissionsAndTimesToTheNanosecond) {
  struct Way {
    const char* what;
    FsFaultHook hook;
    std::size_t bytes;
  };
  // 3u << 20 is 3 MiB. ENOSYS makes the kernel copy call look absent and EXDEV makes it refuse
  // across file systems; both leave reading and writing to carry the bytes. The last case checks
  // an empty file.
  const Way ways[] = {
      {"kernel copy", {}, 3u << 20},
      {"reads and writes where the kernel copy is missing", fail_from(FsStep::CopyRange, ENOSYS),
       3u << 20},
      {"reads and writes across file systems", fail_from(FsStep::CopyRange, EXDEV), 1000},
      {"empty file", {}, 0},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    Scratch scratch;
    const std::string content = sized_content(way.bytes);
    const std::string source = scratch.file("source.bin", content);
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    // The first entry is the access time and the second the modification time, as utimensat takes
    // them, each with nanoseconds: 1600000000.123456789 and 1500000000.987654321.
    const timespec times[2] = {{1600000000, 123456789}, {1500000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    const std::string destination = scratch.path("copy.bin");

    // An empty hook (the kernel-copy and empty-file ways) installs no faults; the hook stays in
    // force only for this iteration.
    FaultHook hook(way.hook);
    const TransferResult result = copy_file_no_replace(source, destination);
    ASSERT_EQ(result.outcome, Outcome::Done) << result.reason.toStdString();
    // Read before the contents: reading may touch the access time.
    const struct stat copied = status_of(destination);
    // The 07777 mask keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(copied.st_mode & 07777, 0640u);
    EXPECT_EQ(copied.st_atim.tv_sec, 1600000000);
    EXPECT_EQ(copied.st_atim.tv_nsec, 123456789);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(read_all(destination), content);
    EXPECT_EQ(read_all(source), content);
  }
}

TEST(FileTransfer, NothingAtTheDestinationIsEverReplaced) {
  using Act = std::function<TransferResult(const std::string&, const std::string&)>;
  // 3 acts × 3 occupants × 2 timings = 18 cases, and each must report DestinationExists and leave
  // the occupant untouched.
  const std::map<std::string, Act> acts = {
      {"copy", [](const std::string& a, const std::string& b) { return copy_file_no_replace(a, b); }},
      {"move", [](const std::string& a, const std::string& b) { return move_file_no_replace(a, b); }},
      {"rename", [](const std::string& a, const std::string& b) { return rename_no_replace(a, b); }},
  };
  struct Occupant {
    const char* what;
    std::function<void(const Scratch&, const std::string&)> make;
  };
  const Occupant occupants[] = {
      {"a file", [](const Scratch&, const std::string& at) { std::ofstream(at) << "theirs"; }},
      {"a folder", [](const Scratch&, const std::string& at) { ::mkdir(at.c_str(), 0755); }},
      {"a dangling link",
       [](const Scratch&, const std::string& at) { ::symlink("/nonexistent/target", at.c_str()); }},
  };
  // Checked before the act (the caller's check) and appearing just before it (a race).
  for (const bool race : {false, true}) {
    for (const auto& [name, act] : acts) {
      for (const Occupant& occupant : occupants) {
        SCOPED_TRACE(name + " onto " + occupant.what + (race ? " that appears late" : ""));
        Scratch scratch;
        const std::string source = scratch.file("mine.txt", "mine");
        const std::string destination = scratch.path("taken.txt");
        struct stat before {};
        std::optional<FaultHook> hook;
        if (race) {
          // Just as the act begins, if the name is still free, the occupant is made there and its
          // status recorded. The hook returns 0, so the act goes on and must find the name taken
          // by itself. `exists` uses lstat, so a dangling link counts as present.
          hook.emplace([&](FsStep step, const std::string& at) {
            if (step != FsStep::Act || exists(at)) return 0;
            occupant.make(scratch, at);
            before = status_of(at);
            return 0;
          });
        } else {
          occupant.make(scratch, destination);
          before = status_of(destination);
        }
        EXPECT_EQ(act(source, destination).outcome, Outcome::DestinationExists);
        const struct stat after = status_of(destination);
        // The same inode and mode show that the occupant was kept, not replaced by a new entry.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Only a file occupant has contents to compare.
        if (S_ISREG(after.st_mode)) EXPECT_EQ(read_all(destination), "theirs");
        EXPECT_EQ(read_all(source), "mine");
      }
    }
  }
}

// A name taken while the copy is being made (after every check) is kept as it is, and nothing
// of the copy is left beside it: neither as an unnamed file given the name nor, on a file
// system without unnamed files, as a file of its own (exclusive creation refuses it at once).
TEST(FileTransfer, ANameTakenWhileTheCopyIsMadeIsKept) {
  for (const bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "unnamed files" : "no unnamed files");
    Scratch scratch;
    const std::string source = scratch.file("mine.bin", sized_content(1u << 20));
    const std::string destination = scratch.path("taken.bin");
    bool made = false;
    FaultHook hook([&](FsStep step, const std::string& at) {
      // With unnamed files, the name is taken while the data is being written. Without them, it is
      // taken at the UnnamedFile step, which then fails with EOPNOTSUPP so that the copy must
      // create its file by name.
      const bool late = unnamed_files ? step == FsStep::CopyRange || step == FsStep::Write
                                      : step == FsStep::UnnamedFile;
      // `made` keeps the occupant from being written again on each later write step.
      if (late && !made) {
        std::ofstream(at) << "theirs";
        made = true;
      }
      return step == FsStep::UnnamedFile && !unnamed_files ? EOPNOTSUPP : 0;
    });
    EXPECT_EQ(copy_file_no_replace(source, destination).outcome, Outcome::DestinationExists);
    EXPECT_EQ(read_all(destination), "theirs");
    std::size_t entries = 0;
    // Only the source and the occupant may remain, so the count must be 2.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 2u) << "the source and theirs, nothing else";
  }
}

TEST(FileTransfer, AFailureMidwayLeavesNoPartialCopy) {
  struct Fault {
    const char* what;
    FsFaultHook hook;
    bool durable;
    int error;
  };
  // First forces the read-and-write path by failing the kernel copy with EXDEV, then fails `step`
  // from its nth call on. For example, Write with nth 2 lets the first write through and fails the
  // second.
  const auto rw_then = [](FsStep step, int error, int nth) -> FsFaultHook {
    FsFaultHook no_kernel = fail_from(FsStep::CopyRange, EXDEV);
    FsFaultHook fault = fail_from(step, error, nth);
    return [=](FsStep at, const std::string& path) {
      if (const int e = no_kernel(at, path)) return e;
      return fault(at, path);
    };
  };
  // Each case names the error that the result's reason must report, and the third field is passed
  // as the copy's third argument.
  const Fault faults[] = {
      {"disk full on the second write", rw_then(FsStep::Write, ENOSPC, 2), false, ENOSPC},
      {"disk full in the kernel copy", fail_from(FsStep::CopyRange, ENOSPC), false, ENOSPC},
      {"flush fails", fail_from(FsStep::Sync, EIO), true, EIO},
      {"close reports a lost write", fail_from(FsStep::Close, EDQUOT), false, EDQUOT},
      {"the permissions cannot be set for a fault", fail_from(FsStep::Chmod, EIO), false, EIO},
      {"the times cannot be set for a fault", fail_from(FsStep::Times, EIO), false, EIO},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    Scratch scratch;
    const std::string content = sized_content(3u << 20);
    const std::string source = scratch.file("big.bin", content);
    const std::string destination = scratch.path("big-copy.bin");
    FaultHook hook(fault.hook);
    const TransferResult result = copy_file_no_replace(source, destination, fault.durable);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.reason, fs_reason(fault.error));
    // Whatever step failed, the destination name must not exist afterwards.
    EXPECT_FALSE(exists(destination));
    EXPECT_EQ(read_all(source), content);
  }
}

// A file system that cannot hold the permission bits or the times still gets the whole copy.
TEST(FileTransfer, AttributesTheDestinationCannotHoldDoNotCostTheCopy) {
  // These errors mean that the destination does not support an attribute or refuses to set it, and
  // they leave the copy Done. The same steps failing with EIO in the test above fail the copy.
  const struct {
    const char* what;
    FsStep step;
    int error;
  } refusals[] = {
      {"permissions refused", FsStep::Chmod, EPERM},
      {"permissions not supported", FsStep::Chmod, EOPNOTSUPP},
      {"times not supported", FsStep::Times, ENOTSUP},
      {"times refused", FsStep::Times, EPERM},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    Scratch scratch;
    const std::string source = scratch.file("photo.jpg", "picture bytes");
    const std::string destination = scratch.path("copy.jpg");
    FaultHook hook(fail_from(refusal.step, refusal.error));
    const TransferResult result = copy_file_no_replace(source, destination);
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(read_all(destination), "picture bytes");
  }
}

TEST(FileTransfer, AFullVolumeLeavesNoPartialCopyAndTheMovedSourceInPlace) {
  Scratch scratch;
  SmallVolume volume(scratch, "size=1m");
  // Mounting needs privileges; without them there is no full volume to fill.
  if (!volume.mounted()) GTEST_SKIP() << "no permission to mount a small volume";
  const std::string content = sized_content(3u << 20);
  const std::string source = scratch.file("big.bin", content);

  // Three MiB cannot fit on a 1 MiB tmpfs, so the copy runs out of space on a real file system.
  const TransferResult copied = copy_file_no_replace(source, volume.path() + "/big.bin");
  EXPECT_EQ(copied.outcome, Outcome::Failed);
  EXPECT_EQ(copied.reason, fs_reason(ENOSPC));
  EXPECT_FALSE(exists(volume.path() + "/big.bin"));

  // The volume is another file system mounted inside the scratch folder, so the move has to copy,
  // and it fails the same way.
  const TransferResult moved = move_file_no_replace(source, volume.path() + "/big.bin");
  EXPECT_EQ(moved.outcome, Outcome::Failed);
  EXPECT_FALSE(exists(volume.path() + "/big.bin"));
  // The failed move keeps the source complete.
  EXPECT_EQ(read_all(source), content);
}

TEST(FileTransfer, MoveAcrossVolumesCopiesThenDeletesTheSource) {
  Scratch scratch;
  OtherVolume other(scratch);
  // With no second device, no move can cross volumes.
  if (other.folder().empty()) GTEST_SKIP() << "no second volume";
  const std::string content = sized_content(100000);

  {
    SCOPED_TRACE("a regular file");
    const std::string source = scratch.file("photo.jpg", content);
    ASSERT_EQ(::chmod(source.c_str(), 0604), 0);
    // Access 1400000000.000000001 and modification 1300000000.999999999; the checks below look at
    // the modification time only.
    const timespec times[2] = {{1400000000, 1}, {1300000000, 999999999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    const std::string destination = other.folder() + "/photo.jpg";
    const TransferResult result = move_file_no_replace(source, destination);
    ASSERT_EQ(result.outcome, Outcome::Done) << result.reason.toStdString();
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(read_all(destination), content);
    const struct stat moved = status_of(destination);
    EXPECT_EQ(moved.st_mode & 07777, 0604u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(moved.st_mtim.tv_nsec, 999999999);
  }
  {
    SCOPED_TRACE("a source that cannot be deleted: the copy stays and so does the source");
    const std::string source = scratch.file("kept.txt", content);
    const std::string destination = other.folder() + "/kept.txt";
    // Deleting the source fails, so the move reports Failed and both copies remain. The reason
    // only has to contain EACCES's text.
    FaultHook hook(fail_from(FsStep::UnlinkSource, EACCES));
    const TransferResult result = move_file_no_replace(source, destination);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.reason.contains(fs_reason(EACCES)));
    EXPECT_EQ(read_all(source), content);
    EXPECT_EQ(read_all(destination), content);
  }
  {
    SCOPED_TRACE("a failed flush keeps the source and leaves no copy");
    const std::string source = scratch.file("flush.txt", content);
    const std::string destination = other.folder() + "/flush.txt";
    // The move reaches the Sync step without any durable argument; a failed flush discards the
    // copy and keeps the source.
    FaultHook hook(fail_from(FsStep::Sync, EIO));
    EXPECT_EQ(move_file_no_replace(source, destination).outcome, Outcome::Failed);
    EXPECT_EQ(read_all(source), content);
    EXPECT_FALSE(exists(destination));
  }
  {
    SCOPED_TRACE("a symbolic link moves as a link");
    const std::string source = scratch.path("link");
    ASSERT_EQ(::symlink("target/elsewhere", source.c_str()), 0);
    const std::string destination = other.folder() + "/link";
    ASSERT_EQ(move_file_no_replace(source, destination).outcome, Outcome::Done);
    EXPECT_FALSE(exists(source));
    // readlink writes no terminating zero; the zeroed buffer and `sizeof target - 1` leave one in
    // place.
    char target[64] = {};
    // "target/elsewhere" is 6 + 1 + 9 = 16 bytes.
    EXPECT_EQ(::readlink(destination.c_str(), target, sizeof target - 1), 16);
    EXPECT_STREQ(target, "target/elsewhere");
  }
  {
    SCOPED_TRACE("a folder is refused and stays");
    // A folder cannot be moved across volumes: the move fails, nothing is made at the destination,
    // and the folder stays.
    const std::string source = scratch.folder("album");
    const TransferResult result = move_file_no_replace(source, other.folder() + "/album");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(exists(source));
    EXPECT_FALSE(exists(other.folder() + "/album"));
  }
}

TEST(FileTransfer, RenamesWithoutTheRefusingRenameStillNeverReplace) {
  struct FileSystem {
    const char* what;
    FsFaultHook hook;
  };
  // Both the refusing rename and hard links are unavailable here, leaving the checked rename as
  // the only way.
  const auto no_refusing_rename_nor_links = [](FsStep step, const std::string&) {
    if (step == FsStep::Rename) return EINVAL;
    if (step == FsStep::Link) return EPERM;
    return 0;
  };
  // EINVAL from Rename alone leaves the link-then-unlink way open; the second system also removes
  // links.
  const FileSystem systems[] = {
      {"hard link and unlink", fail_from(FsStep::Rename, EINVAL)},
      {"checked rename", no_refusing_rename_nor_links},
  };
  for (const FileSystem& system : systems) {
    SCOPED_TRACE(system.what);
    Scratch scratch;
    FaultHook hook(system.hook);
    const std::string source = scratch.file("a.txt", "a");
    ASSERT_EQ(rename_no_replace(source, scratch.path("b.txt")).outcome, Outcome::Done);
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(read_all(scratch.path("b.txt")), "a");

    scratch.file("c.txt", "c");
    // In both ways, an existing c.txt is kept, and so is b.txt.
    EXPECT_EQ(rename_no_replace(scratch.path("b.txt"), scratch.path("c.txt")).outcome,
              Outcome::DestinationExists);
    EXPECT_EQ(read_all(scratch.path("b.txt")), "a");
    EXPECT_EQ(read_all(scratch.path("c.txt")), "c");

    const std::string folder = scratch.folder("album");
    ASSERT_EQ(rename_no_replace(folder, scratch.path("album2")).outcome, Outcome::Done);
    EXPECT_TRUE(exists(scratch.path("album2")));
    // A folder moved onto an existing file is refused as taken, not replaced.
    EXPECT_EQ(move_file_no_replace(scratch.path("album2"), scratch.path("c.txt")).outcome,
              Outcome::DestinationExists);
  }
}

TEST(FileTransfer, OnlyRegularFilesAreCopied) {
  Scratch scratch;
  const std::string fifo = scratch.path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading would wait for a writer forever; it is refused instead.
  const TransferResult piped = copy_file_no_replace(fifo, scratch.path("pipe-copy"));
  EXPECT_EQ(piped.outcome, Outcome::Failed);
  EXPECT_EQ(piped.reason, QStringLiteral("通常のファイルではありません"));
  EXPECT_FALSE(exists(scratch.path("pipe-copy")));

  // A folder cannot be copied: the result is Failed and nothing is made at "x".
  const TransferResult folder = copy_file_no_replace(scratch.folder("album"), scratch.path("x"));
  EXPECT_EQ(folder.outcome, Outcome::Failed);
  EXPECT_FALSE(exists(scratch.path("x")));

  // A link to a file is followed: the copy is a file with the target's contents.
  const std::string target = scratch.file("target.txt", "target");
  // The link's target is an absolute path, so it resolves from any folder.
  ASSERT_EQ(::symlink(target.c_str(), scratch.path("link").c_str()), 0);
  ASSERT_EQ(copy_file_no_replace(scratch.path("link"), scratch.path("copied")).outcome, Outcome::Done);
  EXPECT_TRUE(S_ISREG(status_of(scratch.path("copied")).st_mode));
  EXPECT_EQ(read_all(scratch.path("copied")), "target");
}

TEST(FileTransfer, AReadOnlyDestinationFailsWithItsReason) {
  Scratch scratch;
  const std::string source = scratch.file("a.txt", "a");
  SmallVolume volume(scratch, "size=1m");
  std::string folder;
  // A read-only tmpfs stops root as well. Without one, a folder of mode 0555 stops anyone but
  // root. Root without such a volume has nothing to test against.
  if (volume.mounted() && volume.make_read_only()) {
    folder = volume.path();
  } else if (::geteuid() != 0) {
    folder = scratch.folder("locked");
    ::chmod(folder.c_str(), 0555);
  } else {
    GTEST_SKIP() << "root without a read-only volume";
  }
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "copy" : "move");
    const TransferResult result = copy ? copy_file_no_replace(source, folder + "/a.txt")
                                       : move_file_no_replace(source, folder + "/a.txt");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // Either reason is accepted: a read-only volume gives EROFS and a locked folder gives EACCES.
    EXPECT_TRUE(result.reason == fs_reason(EROFS) || result.reason == fs_reason(EACCES))
        << result.reason.toStdString();
    EXPECT_FALSE(exists(folder + "/a.txt"));
    // Both the failed copy and the failed move keep the source.
    EXPECT_EQ(read_all(source), "a");
  }
}

// A sparse file: 16 MiB long, with 4 KiB of data at its start, in its middle and further on, and
// a hole at its end, so that the copy must keep holes on both sides of a data run.
std::string make_sparse_file(const std::string& path) {
  // O_EXCL: the file must be new, so its holes come only from the writes below.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  EXPECT_GE(fd, 0) << path;
  const std::string block(4096, 'x');
  // Blocks at 0, at 8 MiB (8388608) and at 12 MiB + 4096 (12587008), each 4096 bytes long, for 12
  // KiB of data in all.
  for (const off_t at : {off_t{0}, off_t{8} << 20, (off_t{12} << 20) + 4096}) {
    EXPECT_EQ(::pwrite(fd, block.data(), block.size(), at), ssize_t(block.size()));
  }
  // Extending to 16 MiB (16777216) without writing leaves a hole after the last block.
  EXPECT_EQ(::ftruncate(fd, off_t{16} << 20), 0);
  ::close(fd);
  return path;
}

// The whole file in one read (the character-wise reader is slow for megabytes).
std::string read_large(const std::string& path) {
  // Opened at the end, so tellg gives the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string content(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

// Allocated bytes after a copy may differ from the source's by a little file-system rounding,
// never by the 16 MiB of its holes.
constexpr off_t SPARSE_SLACK_BYTES = off_t{1} << 20;

TEST(FileTransfer, CopiesKeepSparseFilesSparse) {
  struct Place {
    const char* what;
    QString parent;  // empty: the usual temporary folder
  };
  const Place places[] = {{"temporary folder", {}}, {"/dev/shm", QStringLiteral("/dev/shm")}};
  struct Way {
    const char* what;
    FsFaultHook hook;
  };
  const Way ways[] = {{"kernel copy", {}},
                      {"reads and writes", fail_from(FsStep::CopyRange, ENOSYS)}};
  for (const Place& place : places) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(place.what) + ", " + way.what);
      std::optional<Scratch> made;
      // A parent makes the scratch folder inside /dev/shm; no parent uses the usual temporary
      // folder.
      if (place.parent.isEmpty()) made.emplace(); else made.emplace(place.parent);
      const Scratch& scratch = *made;
      ASSERT_TRUE(scratch.valid());
      const std::string source = make_sparse_file(scratch.path("disk.img"));
      const struct stat before = status_of(source);
      // st_blocks counts 512-byte units. The source must occupy less than a quarter of its 16 MiB,
      // i.e. under 4 MiB; a file system that fills holes stops the case here.
      ASSERT_LT(before.st_blocks * 512, before.st_size / 4) << "the file system fills holes";
      const std::string destination = scratch.path("copy.img");
      FaultHook hook(way.hook);
      const TransferResult result = copy_file_no_replace(source, destination);
      ASSERT_EQ(result.outcome, Outcome::Done) << result.reason.toStdString();
      const struct stat after = status_of(destination);
      EXPECT_EQ(after.st_size, before.st_size);
      // The copy may occupy at most 1 MiB more than the source, far less than its 16 MiB of holes.
      EXPECT_LE(after.st_blocks * 512, before.st_blocks * 512 + SPARSE_SLACK_BYTES)
          << "source " << before.st_blocks << " blocks, copy " << after.st_blocks;
      // Compared with == so that a mismatch does not print two 16 MiB strings.
      EXPECT_TRUE(read_large(destination) == read_large(source));
    }
  }
}

TEST(FileTransfer, AMoveAcrossVolumesKeepsASparseFileSparse) {
  Scratch scratch;
  OtherVolume other(scratch);
  if (other.folder().empty()) GTEST_SKIP() << "no second volume";
  const std::string source = make_sparse_file(scratch.path("disk.img"));
  const struct stat before = status_of(source);
  // Read before the move, since the source is gone afterwards.
  const std::string content = read_large(source);
  const std::string destination = other.folder() + "/disk.img";
  const TransferResult result = move_file_no_replace(source, destination);
  ASSERT_EQ(result.outcome, Outcome::Done) << result.reason.toStdString();
  EXPECT_FALSE(exists(source));
  const struct stat after = status_of(destination);
  EXPECT_EQ(after.st_size, before.st_size);
  // The same slack as for copies: the move across volumes must keep the holes too.
  EXPECT_LE(after.st_blocks * 512, before.st_blocks * 512 + SPARSE_SLACK_BYTES);
  EXPECT_TRUE(read_large(destination) == content);
}

}  // namespace
}  // namespace tandrel
