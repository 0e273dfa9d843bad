#pragma once
// Helpers of the file-operation tests: a scratch folder with small files made by the test, the
// terminal lines the commands wrote, fault injection that undoes itself, and file status.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/task_queue.h"
#include "core/terminal.h"
#include "fileops/file_transfer.h"

namespace tandrel::testing {

// A fresh folder per object; paths are byte strings as the program uses them.
class Scratch {
 public:
  Scratch() { EXPECT_TRUE(dir_.isValid()); }
  explicit Scratch(const QString& parent) : dir_(parent + QStringLiteral("/fileops-XXXXXX")) {}
  // Removed by its bytes: Qt's own removal cannot name files that are not UTF-8.
  ~Scratch() {
    std::error_code ignored;
    if (dir_.isValid()) std::filesystem::remove_all(path(), ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool valid() const { return dir_.isValid(); }
  std::string path(const std::string& relative = {}) const {
    const std::string root = QFile::encodeName(dir_.path()).toStdString();
    return relative.empty() ? root : root + "/" + relative;
  }
  std::string folder(const std::string& relative) const {
    const std::string made = path(relative);
    ::mkdir(made.c_str(), 0755);
    return made;
  }
  std::string file(const std::string& relative, const std::string& content = "data") const {
    const std::string made = path(relative);
    std::ofstream(made, std::ios::binary) << content;
    return made;
  }

 private:
  QTemporaryDir dir_;
};

// The journal of file operations kept in a folder of the test's own ($XDG_STATE_HOME) for the
// lifetime of the object, so that no test writes to the user's state folder.
class JournalHome {
 public:
  JournalHome() {
    if (const char* old = std::getenv("XDG_STATE_HOME")) old_ = old;
    ::setenv("XDG_STATE_HOME", scratch_.path("state").c_str(), 1);
  }
  ~JournalHome() {
    if (old_) ::setenv("XDG_STATE_HOME", old_->c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
  }
  JournalHome(const JournalHome&) = delete;
  JournalHome& operator=(const JournalHome&) = delete;
  std::string state_home() const { return scratch_.path("state"); }
  std::string folder() const { return scratch_.path("state/tandrel/journal"); }

 private:
  Scratch scratch_;
  std::optional<std::string> old_;
};

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The terminal pane's lines, without their time stamps, as the commands wrote them so far.
class TerminalLines {
 public:
  TerminalLines() {
    // Lines that earlier tests left in the queue are not ours.
    process_ui_tasks();
    set_terminal_sink([this](const QString& line) { lines_ << line.section(QStringLiteral("] "), 1); });
  }
  ~TerminalLines() { set_terminal_sink({}); }
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;

  QStringList take() {
    process_ui_tasks();
    QStringList taken;
    taken.swap(lines_);
    return taken;
  }

 private:
  QStringList lines_;
};

// Installs a fault hook for the lifetime of the object.
class FaultHook {
 public:
  explicit FaultHook(FsFaultHook hook) { set_fs_fault_hook(std::move(hook)); }
  ~FaultHook() { set_fs_fault_hook({}); }
  FaultHook(const FaultHook&) = delete;
  FaultHook& operator=(const FaultHook&) = delete;
};

// A small tmpfs of `bytes` mounted for the lifetime of the object, where the system lets us
// (as root); tests skip the real-volume cases otherwise.
class SmallVolume {
 public:
  SmallVolume(const Scratch& scratch, const std::string& size_option) {
    mount_point_ = scratch.folder("volume");
    mounted_ = ::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, size_option.c_str()) == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return mount_point_; }
  // Makes the volume read-only (for root too, which file modes do not stop).
  bool make_read_only() {
    return ::mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string mount_point_;
  bool mounted_ = false;
};

}  // namespace tandrel::testing
