#include "fileops/file_transfer.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/fs_reason.h"
#include "platform/no_replace.h"

namespace tandrel {
namespace {

FsFaultHook& fault_hook() {
  static FsFaultHook hook;
  return hook;
}

// The injected errno of `step`, or 0.
int injected(FsStep step, const std::string& destination) {
  const FsFaultHook& hook = fault_hook();
  return hook ? hook(step, destination) : 0;
}

TransferResult done() { return {TransferResult::Outcome::Done, {}, 0}; }
TransferResult exists() { return {TransferResult::Outcome::DestinationExists, {}, 0}; }
TransferResult failed(const QString& reason) {
  return {TransferResult::Outcome::Failed, reason, 0};
}
TransferResult failed(int error) {
  return {TransferResult::Outcome::Failed, fs_reason(error), error};
}

#ifdef __APPLE__
timespec access_time(const struct stat& st) { return st.st_atimespec; }
timespec modification_time(const struct stat& st) { return st.st_mtimespec; }
#else
timespec access_time(const struct stat& st) { return st.st_atim; }
timespec modification_time(const struct stat& st) { return st.st_mtim; }
#endif

// The folder of `path`, as a path to open: "." for a bare name.
std::string parent_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

#ifdef O_TMPFILE
// Gives the unnamed file open on `fd` the name `destination`, never replacing: 0 or the errno.
// Through /proc first, which needs no privilege; the empty-path form needs a capability.
int link_unnamed_file(int fd, const std::string& destination) {
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT) return error;
  if (::linkat(fd, "", AT_FDCWD, destination.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}
#else
// No unnamed files here: every copy is made under its own name.
int link_unnamed_file(int, const std::string&) { return ENOTSUP; }
#endif

// Errors after which reads and writes can do what the kernel copy would not.
bool kernel_copy_unsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EBADF || error == EPERM;
}

// Errors of a file system that cannot hold some permission bits or times (FAT, many network and
// FUSE mounts): the copy is kept without them, as `cp -p` keeps it.
bool attribute_unsupported(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == EINVAL;
}

// 0, or the errno that makes the copy fail.
int carry_permissions(int out, mode_t mode, const std::string& destination) {
  int error = injected(FsStep::Chmod, destination);
  if (error == 0 && ::fchmod(out, mode & 07777) != 0) error = errno;
  if (error == 0 || !attribute_unsupported(error)) return error;
  // Without the set-user-ID, set-group-ID and sticky bits, which such file systems refuse first.
  if (::fchmod(out, mode & 0777) == 0) return 0;
  return attribute_unsupported(errno) ? 0 : errno;
}

int carry_times(int out, const struct stat& st, const std::string& destination) {
  const timespec times[2] = {access_time(st), modification_time(st)};
  int error = injected(FsStep::Times, destination);
  if (error == 0 && ::futimens(out, times) != 0) error = errno;
  return error == 0 || attribute_unsupported(error) ? 0 : error;
}

// Writes all `n` bytes to `out`: at its file offset, or at `at` when that is not negative.
// false with `error` set on failure.
bool write_all(int out, const char* data, std::size_t n, off_t at, const std::string& destination,
               int& error) {
  for (std::size_t written = 0; written < n;) {
    ssize_t w = 0;
    if (const int fault = injected(FsStep::Write, destination)) {
      w = -1;
      errno = fault;
    } else if (at < 0) {
      w = ::write(out, data + written, n - written);
    } else {
      w = ::pwrite(out, data + written, n - written, at + static_cast<off_t>(written));
    }
    if (w < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    written += static_cast<std::size_t>(w);
  }
  return true;
}

// Copies the rest of `in` to `out`; false with `error` set on failure.
bool copy_data(int in, int out, off_t size, const std::string& destination, int& error) {
#ifdef __linux__
  constexpr std::size_t KERNEL_CHUNK = std::size_t{1} << 30;
  off_t copied = 0;
  for (;;) {
    ssize_t n = 0;
    if (const int fault = injected(FsStep::CopyRange, destination)) {
      n = -1;
      errno = fault;
    } else {
      n = ::copy_file_range(in, nullptr, out, nullptr, KERNEL_CHUNK, 0);
    }
    if (n > 0) {
      copied += n;
      continue;
    }
    if (n == 0) {
      // Some file systems (proc, sys) report an empty file to the kernel copy but not to read.
      if (copied == 0 && size > 0) break;
      return true;
    }
    if (errno == EINTR) continue;
    if (kernel_copy_unsupported(errno)) break;
    error = errno;
    return false;
  }
#else
  (void)size;
#endif
  // Both files stand where the kernel copy left them.
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (!write_all(out, buffer.data(), static_cast<std::size_t>(n), -1, destination, error))
      return false;
  }
}

#ifdef __linux__
// Copies bytes [from, to) of `in` to the same place in `out`: the kernel copy first, reads and
// writes where it cannot. false with `error` set on failure.
bool copy_range_in_place(int in, int out, off_t from, off_t to, const std::string& destination,
                         bool& kernel_copy, int& error) {
  off_t at = from;
  while (at < to && kernel_copy) {
    ssize_t n = 0;
    if (const int fault = injected(FsStep::CopyRange, destination)) {
      n = -1;
      errno = fault;
    } else {
      off_t in_at = at;
      off_t out_at = at;
      n = ::copy_file_range(in, &in_at, out, &out_at, static_cast<std::size_t>(to - at), 0);
    }
    if (n > 0) {
      at += n;
      continue;
    }
    if (n == 0) break;  // the file shrank meanwhile; what the reads find below is what there is
    if (errno == EINTR) continue;
    if (!kernel_copy_unsupported(errno)) {
      error = errno;
      return false;
    }
    kernel_copy = false;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  while (at < to) {
    const ssize_t n = ::pread(in, buffer.data(),
                              static_cast<std::size_t>(std::min<off_t>(to - at, off_t(buffer.size()))), at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (!write_all(out, buffer.data(), static_cast<std::size_t>(n), at, destination, error))
      return false;
    at += n;
  }
  return true;
}

// A file with fewer blocks than its size has holes: only its data runs are copied, each to its
// own offset, and the size is set at the end, so the holes stay holes. Returns no value when the
// file system cannot tell data from holes (the plain copy then takes over), else whether the
// copy succeeded.
std::optional<bool> copy_sparse_data(int in, int out, const struct stat& st,
                                     const std::string& destination, int& error) {
  if (st.st_size <= 0 || static_cast<off_t>(st.st_blocks) * 512 >= st.st_size) return std::nullopt;
  bool kernel_copy = true;
  off_t at = 0;
  bool first = true;
  while (at < st.st_size) {
    const off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      if (first) return std::nullopt;
      error = errno;
      return false;
    }
    first = false;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      error = errno;
      return false;
    }
    if (hole > st.st_size) hole = st.st_size;
    if (!copy_range_in_place(in, out, data, hole, destination, kernel_copy, error)) return false;
    at = hole;
  }
  if (::ftruncate(out, st.st_size) != 0) {
    error = errno;
    return false;
  }
  return true;
}
#endif

// `follow` is false for the copy half of a move, which handles symbolic links itself.
TransferResult copy_regular_file(const std::string& source, const std::string& destination,
                                 bool durable, bool follow, const BeforeNaming& before_naming = {}) {
  // Non-blocking only so that opening a FIFO cannot hang; it is refused just below.
  const int in = ::open(source.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
  if (in < 0) return failed(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int error = errno;
    ::close(in);
    return failed(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(in);
    return failed(S_ISDIR(st.st_mode) ? QStringLiteral("フォルダはコピーできません")
                                      : QStringLiteral("通常のファイルではありません"));
  }
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);

  // The copy is made as a file without a name in the destination's folder and given its name
  // only once it is complete: a program killed midway leaves nothing half-made behind, and the
  // link refuses a name that is taken, also one taken while the copy was being made. Where the
  // file system has no unnamed files, the copy is made under its own name, created exclusively.
  const std::string folder = parent_folder(destination);
  int out = -1;
  bool unnamed = false;
#ifdef O_TMPFILE
  if (!injected(FsStep::UnnamedFile, destination)) {
    // The caller's check only names the skip; this one spares a whole copy made for nothing.
    struct stat taken {};
    if (::lstat(destination.c_str(), &taken) == 0) {
      ::close(in);
      return exists();
    }
    out = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    unnamed = out >= 0;
  }
#endif
  if (!unnamed) {
    // Exclusive creation is what refuses to replace; the caller's check only names the skip.
    out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (out < 0) {
      const int error = errno;
      ::close(in);
      return error == EEXIST ? exists() : failed(error);
    }
  }
  // Any failure from here on leaves no partial copy under the destination's name.
  const auto abandon = [&](int error) {
    ::close(out);
    if (!unnamed) ::unlink(destination.c_str());
    ::close(in);
    return failed(error);
  };
  int error = 0;
#ifdef __linux__
  const std::optional<bool> sparse = copy_sparse_data(in, out, st, destination, error);
  if (sparse && !*sparse) return abandon(error);
  if (!sparse && !copy_data(in, out, st.st_size, destination, error)) return abandon(error);
#else
  if (!copy_data(in, out, st.st_size, destination, error)) return abandon(error);
#endif
  if (const int refused = carry_permissions(out, st.st_mode, destination)) return abandon(refused);
  if (const int refused = carry_times(out, st, destination)) return abandon(refused);
  if (durable) {
    if (const int fault = injected(FsStep::Sync, destination)) return abandon(fault);
    if (::fsync(out) != 0) return abandon(errno);
  }
  if (before_naming) {
    struct stat complete {};
    if (::fstat(out, &complete) != 0) return abandon(errno);
    if (const int refused = before_naming(complete)) return abandon(refused);
  }
  if (unnamed) {
    if (const int fault = injected(FsStep::Link, destination)) return abandon(fault);
    const int linked = link_unnamed_file(out, destination);
    if (linked == EEXIST) {
      ::close(out);
      ::close(in);
      return exists();
    }
    if (linked != 0) return abandon(linked);
  }
  if (const int fault = injected(FsStep::Close, destination)) {
    ::close(out);
    ::unlink(destination.c_str());
    ::close(in);
    return failed(fault);
  }
  // A failed close can be the first report of a failed write (NFS, quotas).
  if (::close(out) != 0) {
    error = errno;
    ::unlink(destination.c_str());
    ::close(in);
    return failed(error);
  }
  ::close(in);
  return done();
}

TransferResult rename_without_replacing(const std::string& from, const std::string& to) {
  const int error = rename_no_replace_errno(from, to, [](NoReplaceStep step, const std::string& at) {
    return injected(step == NoReplaceStep::Rename ? FsStep::Rename : FsStep::Link, at);
  });
  if (error == 0) return done();
  if (error == EEXIST) return exists();
  return failed(error);
}

TransferResult move_across_volumes(const std::string& source, const std::string& destination) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return failed(errno);
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
    const ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
    if (length < 0) return failed(errno);
    if (static_cast<std::size_t>(length) >= target.size()) return failed(ENAMETOOLONG);
    target[static_cast<std::size_t>(length)] = '\0';
    if (::symlink(target.data(), destination.c_str()) != 0) {
      return errno == EEXIST ? exists() : failed(errno);
    }
  } else if (S_ISREG(st.st_mode)) {
    TransferResult copied = copy_regular_file(source, destination, true, false);
    if (copied.outcome != TransferResult::Outcome::Done) return copied;
  } else if (S_ISDIR(st.st_mode)) {
    return failed(QStringLiteral("フォルダは別のドライブへ移動できません"));
  } else {
    return failed(QStringLiteral("通常のファイルではありません"));
  }
  int error = injected(FsStep::UnlinkSource, destination);
  if (error == 0 && ::unlink(source.c_str()) == 0) return done();
  if (error == 0) error = errno;
  return failed(QStringLiteral("コピーは完了しましたが、元のファイルを削除できません (%1)")
                    .arg(fs_reason(error)));
}

}  // namespace

void set_fs_fault_hook(FsFaultHook hook) { fault_hook() = std::move(hook); }

TransferResult copy_file_no_replace(const std::string& source, const std::string& destination,
                                    bool durable, const BeforeNaming& before_naming) {
  if (const int fault = injected(FsStep::Act, destination)) return failed(fault);
  return copy_regular_file(source, destination, durable, true, before_naming);
}

TransferResult move_file_no_replace(const std::string& source, const std::string& destination) {
  if (const int fault = injected(FsStep::Act, destination)) return failed(fault);
  TransferResult renamed = rename_without_replacing(source, destination);
  if (renamed.outcome != TransferResult::Outcome::Failed) return renamed;
  // Only a rename refused for crossing volumes becomes a copy.
  if (renamed.error != EXDEV) return renamed;
  return move_across_volumes(source, destination);
}

TransferResult rename_no_replace(const std::string& from, const std::string& to) {
  if (const int fault = injected(FsStep::Act, to)) return failed(fault);
  return rename_without_replacing(from, to);
}

}  // namespace tandrel
