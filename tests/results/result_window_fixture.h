#pragma once
// Shared helpers of the result-window tests: hit lists, waiting for the preparation task, and a
// registry with recording main-window hooks that is emptied after each test.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/task_queue.h"
#include "platform/qt_printers.h"
#include "results/result_table_model.h"
#include "results/search_result_window.h"
#include "search/window_registry.h"

namespace tandrel::testing {

struct HitList {
  std::vector<std::string> files;
  std::vector<std::string> infos;
};

// Paths "/data/f0000.jpg"... with sizes 0.01 MB apart and distinct dates.
inline HitList numbered_hits(int count) {
  HitList hits;
  for (int i = 0; i < count; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "/data/f%04d.jpg", i);
    char info[160];
    std::snprintf(info, sizeof info, "2024/01/01 00:00:00,2024/02/%02d 10:00:00,%.2f,%s",
                  1 + i % 28, i / 100.0, path);
    hits.files.emplace_back(path);
    hits.infos.emplace_back(info);
  }
  return hits;
}

// Runs the task queue and, when `events` is set, the event loop, until `done` holds; gives up
// after about five seconds (a hang, not a speed check).
inline bool pump_until(const std::function<bool()>& done, bool events = true) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 5000) return false;
    process_ui_tasks();
    if (events) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ResultWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_main_window_hooks({[this](bool on) { refine_checked = on; }, [] {}});
  }

  void TearDown() override {
    for (SearchResultWindow* window : windows_) {
      if (window) window->on_close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    result_windows().clear();
    set_main_window_hooks({});
  }

  // A window whose prepared rows have arrived; only the task queue runs while waiting, so the
  // first fill step has run and no later one.
  SearchResultWindow* open_ready(HitList hits, std::optional<QString> scan = QString("Unknown(FastMode)"),
                                 std::optional<double> elapsed = 1.0) {
    SearchResultWindow* window = open(std::move(hits), scan, elapsed);
    EXPECT_TRUE(pump_until([window] { return window->windowTitle().contains(" hits)"); }, false));
    return window;
  }

  SearchResultWindow* open(HitList hits, std::optional<QString> scan = QString("Unknown(FastMode)"),
                           std::optional<double> elapsed = 1.0) {
    auto* window = new SearchResultWindow(nullptr, std::move(hits.files), std::move(hits.infos),
                                          scan, elapsed);
    windows_.push_back(window);
    return window;
  }

  // Opens and registers the window the way the search controller does.
  SearchResultWindow* open_registered(HitList hits) {
    SearchResultWindow* window = open_ready(std::move(hits));
    result_windows().push_back(window);
    set_active_window(window);
    return window;
  }

  static void finish_fill(SearchResultWindow* window) {
    EXPECT_TRUE(pump_until([window] { return !window->fill_pending(); }));
  }

  static std::vector<QString> column_texts(SearchResultWindow* window, ResultColumn column) {
    std::vector<QString> texts;
    for (int row = 0; row < window->table_model()->rowCount(); ++row) {
      texts.push_back(window->table_model()->index(row, static_cast<int>(column)).data().toString());
    }
    return texts;
  }

  bool refine_checked = false;
  std::vector<QPointer<SearchResultWindow>> windows_;
};

}  // namespace tandrel::testing
