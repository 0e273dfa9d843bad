#include "platform/no_replace.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {

namespace {

int injected(const NoReplaceFault& fault, NoReplaceStep step, const std::string& to) {
  return fault ? fault(step, to) : 0;
}

// Errors that mean "this file system has no such rename", not "this rename failed".
bool rename_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

bool link_unsupported(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == EMLINK;
}

}  // namespace

int rename_no_replace_errno(const std::string& from, const std::string& to,
                            const NoReplaceFault& fault) {
  int error = injected(fault, NoReplaceStep::Rename, to);
  if (error == 0) {
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    error = errno;
#elif defined(__APPLE__)
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
    error = errno;
#else
    error = ENOSYS;
#endif
  }
  if (error == EEXIST || error == ENOTEMPTY) return EEXIST;
  if (!rename_unsupported(error)) return error;

  // The file system lacks the refusing rename: a hard link refuses to replace just as well.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    error = injected(fault, NoReplaceStep::Link, to);
    if (error == 0) {
      if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        if (::unlink(from.c_str()) == 0) return 0;
        error = errno;
        ::unlink(to.c_str());
        return error;
      }
      error = errno;
    }
    if (error == EEXIST) return EEXIST;
    if (!link_unsupported(error)) return error;
  }
  // Neither (a folder, or a file system without hard links): the rename after a check.
  struct stat target {};
  if (::lstat(to.c_str(), &target) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
}

}  // namespace tandrel
