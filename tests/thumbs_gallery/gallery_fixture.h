#pragma once
// Shared helpers of the gallery tests: a scripted thumbnail engine with a gate, waiting for the
// loaders, a sandbox folder that keeps the real desktop thumbnailers out, and small files.

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/task_queue.h"
#include "gallery/gallery_loader.h"
#include "platform/qt_printers.h"
#include "thumbs/preview_pane.h"

namespace tandrel::testing {

// Runs the task queue and the event loop until `done` holds; false after about ten seconds (a
// hang, not a speed check).
inline bool settle_until(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 10000) return false;
    process_ui_tasks();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for every gallery loader and preview worker, then runs what they posted.
inline bool settle() {
  const bool done = settle_until(
      [] { return GalleryLoader::running() == 0 && preview_loads_in_flight() == 0; });
  process_ui_tasks();
  QCoreApplication::processEvents();
  return done;
}

// A thumbnail engine for the loader: answers with `answer` (by default a solid image that fills
// the box), records every call and pause, and holds calls while its gate is shut. Installed for
// its lifetime; it waits for the loaders before it goes.
class FakeEngine {
 public:
  using Answer = std::function<QImage(const std::string& path, QSize box)>;

  FakeEngine() {
    set_gallery_engine({[this](const std::string& path, QSize box) { return call(path, box); },
                        [this](std::chrono::milliseconds pause) { record_pause(pause); }});
  }
  ~FakeEngine() {
    open_gate();
    settle();
    set_gallery_engine({});
  }
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  void set_answer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  void shut_gate() {
    std::lock_guard lock(mutex_);
    gate_open_ = false;
  }
  void open_gate() {
    {
      std::lock_guard lock(mutex_);
      gate_open_ = true;
    }
    changed_.notify_all();
  }
  // Waits (at most about five seconds) until `count` calls are inside the engine.
  bool wait_for_waiting(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return waiting_ >= count; });
  }

  std::vector<std::pair<std::string, QSize>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int calls_for(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& call : calls_) count += call.first == path;
    return count;
  }
  std::vector<std::pair<std::string, std::chrono::milliseconds>> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  int most_at_once() const {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }

  static QImage filled(QSize size, QColor colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    return image;
  }

 private:
  QImage call(const std::string& path, QSize box) {
    Answer answer;
    {
      std::unique_lock lock(mutex_);
      calls_.emplace_back(path, box);
      last_path_[std::this_thread::get_id()] = path;
      ++waiting_;
      most_at_once_ = std::max(most_at_once_, waiting_);
      changed_.notify_all();
      changed_.wait(lock, [this] { return gate_open_; });
      answer = answer_;
    }
    QImage image = answer ? answer(path, box) : filled(box);
    {
      std::lock_guard lock(mutex_);
      --waiting_;
    }
    return image;
  }
  void record_pause(std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    pauses_.emplace_back(last_path_[std::this_thread::get_id()], pause);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool gate_open_ = true;
  int waiting_ = 0;
  int most_at_once_ = 0;
  Answer answer_;
  std::vector<std::pair<std::string, QSize>> calls_;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> pauses_;
  std::map<std::thread::id, std::string> last_path_;
};

// A temporary folder for test files that also points the freedesktop thumbnail folders and
// TMPDIR into itself, so that the real engine never asks a desktop thumbnailer of this machine.
class GallerySandbox {
 public:
  GallerySandbox() {
    root_ = dir_.path().toStdString();
    for (const char* sub : {"/files", "/data", "/cache", "/tmp"}) std::filesystem::create_directories(root_ + sub);
    std::error_code ec;
    std::filesystem::create_directory_symlink("/usr/share/mime", root_ + "/data/mime", ec);
    for (const char* var : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CACHE_HOME", "TMPDIR"}) {
      const char* old = std::getenv(var);
      saved_.emplace_back(var, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  }
  ~GallerySandbox() {
    settle();
    for (const auto& [var, value] : saved_) {
      if (value) setenv(var.c_str(), value->c_str(), 1);
      else unsetenv(var.c_str());
    }
    // By byte path: some names are not UTF-8.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  GallerySandbox(const GallerySandbox&) = delete;
  GallerySandbox& operator=(const GallerySandbox&) = delete;

  std::string file(const std::string& name) const { return root_ + "/files/" + name; }

  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string picture(const std::string& name, QSize size, const char* format = "PNG",
                      QColor colour = Qt::blue) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return write(name, bytes.toStdString());
  }

 private:
  QTemporaryDir dir_;
  std::string root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tandrel::testing
