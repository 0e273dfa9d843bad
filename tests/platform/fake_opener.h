#pragma once
// A recording xdg-open placed first on PATH for the lifetime of the object, with a fresh current
// folder, so that tests can see what a desktop service would have started. Header-only: the
// result-window tests use it as well.

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/qt_printers.h"

#include <chrono>
#include <thread>
#include <vector>

namespace tandrel::testing {

// Whether a reveal would reach a real file manager (one registered or activatable on the session
// bus); tests that expect the parent-folder fallback skip then rather than open windows.
inline bool file_manager_could_answer() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QString name = QStringLiteral("org.freedesktop.FileManager1");
  return bus.interface()->isServiceRegistered(name).value() ||
         bus.interface()->activatableServiceNames().value().contains(name);
}

class FakeOpener {
 public:
  FakeOpener() {
    bin_ = sandbox_.filePath("bin");
    work_ = sandbox_.filePath("work");
    calls_ = sandbox_.filePath("calls");
    QDir().mkpath(bin_);
    QDir().mkpath(work_);
    QDir().mkpath(calls_);
    QFile script(bin_ + "/xdg-open");
    if (script.open(QIODevice::WriteOnly)) {
      script.write(
          "#!/bin/sh\n"
          "out=\"$FAKE_OPENER_CALLS/call.$$\"\n"
          "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
          "mv \"$out.part\" \"$out\"\n");
      script.close();
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    old_path_ = qgetenv("PATH");
    qputenv("PATH", (bin_ + ":").toLocal8Bit() + old_path_);
    qputenv("FAKE_OPENER_CALLS", calls_.toLocal8Bit());
    old_cwd_ = QDir::currentPath();
    QDir::setCurrent(work_);
  }
  ~FakeOpener() {
    qputenv("PATH", old_path_);
    QDir::setCurrent(old_cwd_);
  }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  bool valid() const { return sandbox_.isValid(); }
  const QString& work_dir() const { return work_; }
  const QString& bin_dir() const { return bin_; }

  void forget_calls() {
    QDir(calls_).removeRecursively();
    QDir().mkpath(calls_);
  }

  // The argument lists of the recorded calls; waits (at most about five seconds) until at least
  // `count` calls have finished.
  std::vector<std::vector<QString>> wait_for_calls(int count) const {
    // Events run meanwhile: a reveal falls back to the opener from a D-Bus reply handler.
    for (int i = 0; i < 500 && finished_calls().size() < count; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::vector<QString>> calls;
    for (const QString& name : finished_calls()) {
      QFile file(calls_ + "/" + name);
      if (!file.open(QIODevice::ReadOnly)) continue;
      std::vector<QString> args;
      for (const QByteArray& arg : file.readAll().split('\0')) {
        if (!arg.isEmpty()) args.push_back(QFile::decodeName(arg));
      }
      calls.push_back(args);
    }
    return calls;
  }

 private:
  QStringList finished_calls() const {
    QStringList names = QDir(calls_).entryList({"call.*"}, QDir::Files);
    names.removeIf([](const QString& name) { return name.endsWith(".part"); });
    return names;
  }

  QTemporaryDir sandbox_;
  QString bin_, work_, calls_, old_cwd_;
  QByteArray old_path_;
};

}  // namespace tandrel::testing
