#pragma once
// A temporary folder with helpers to write files, links and hard links for the duplicate check.

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace tandrel::testing {

class DupesFolder {
 public:
  DupesFolder() { EXPECT_TRUE(dir_.isValid()); }

  std::string path(const std::string& name) const {
    return dir_.path().toStdString() + "/" + name;
  }
  std::string root() const { return dir_.path().toStdString(); }

  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string full = path(name);
    const std::size_t slash = full.rfind('/');
    std::filesystem::create_directories(full.substr(0, slash));
    std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
    return full;
  }
  std::string hard_link(const std::string& target, const std::string& name) const {
    const std::string full = path(name);
    EXPECT_EQ(::link(path(target).c_str(), full.c_str()), 0);
    return full;
  }
  std::string symlink(const std::string& target, const std::string& name) const {
    const std::string full = path(name);
    EXPECT_EQ(::symlink(path(target).c_str(), full.c_str()), 0);
    return full;
  }

 private:
  QTemporaryDir dir_;
};

// `size` bytes of a pattern seeded by `seed`; `last` replaces the final byte when given.
inline std::string pattern_bytes(std::size_t size, unsigned seed, int last = -1) {
  std::string bytes(size, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = char(state >> 16);
  }
  if (last >= 0 && size > 0) bytes.back() = char(last);
  return bytes;
}

// Waits until the file system's clock has moved past the change time of `path`, so that a change
// made now shows in the change time (it ticks in steps of a few milliseconds).
inline void wait_for_clock_past(const std::string& path) {
  struct stat before {};
  ASSERT_EQ(::lstat(path.c_str(), &before), 0);
  const std::string probe = path + ".clock";
  for (;;) {
    std::ofstream(probe) << "x";
    struct stat now {};
    ASSERT_EQ(::lstat(probe.c_str(), &now), 0);
    if (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
      break;
  }
  ::unlink(probe.c_str());
}

}  // namespace tandrel::testing
