// The window "重複ファイル" with many groups: the longest event-loop stall while the list fills
// after the check, while it scrolls through the list (small pictures asked for near the view),
// while a selection rule is applied, and while files are ticked by hand. Goal: no stall over
// 50 ms with 10,000 groups.
//
//   QT_QPA_PLATFORM=offscreen duplicate_window_bench [groups]   (default 10000)
//
// The groups are pairs of small files made in a temporary folder; the check itself runs on the
// window's worker and is not measured here (bench/dupes_bench.sh measures it).

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/task_queue.h"
#include "duplicate_window/duplicate_window.h"
#include "duplicates/selection_rules.h"
#include "event_loop_timing.h"

namespace {

using bench_timing::Clock;
using bench_timing::ms_since;
using bench_timing::run_until;
using bench_timing::StallMeter;
using bench_timing::thread_cpu_ms;


// Runs the event loop for `ms` milliseconds.
void run_for(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  run_until([end] { return Clock::now() >= end; });
}

// One step of the main thread queued into the event loop, as a click would be.
void run_step(const std::function<void()>& step) {
  bool done = false;
  QTimer::singleShot(0, [&] {
    step();
    done = true;
  });
  run_until([&] { return done; });
}

void write_file(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::size_t groups = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  QObject pump_owner;
  tandrel::start_ui_task_pump(&pump_owner);

  QTemporaryDir dir;
  setenv("XDG_CACHE_HOME", (dir.path().toStdString() + "/cache").c_str(), 1);
  auto paths = std::make_shared<std::vector<std::string>>();
  for (std::size_t g = 0; g < groups; ++g) {
    const std::string bytes = "group " + std::to_string(g) + std::string(64 + g % 512, 'x');
    for (const char* copy : {"a", "b"}) {
      const std::string path = dir.path().toStdString() + "/" + std::to_string(g) + copy + ".dat";
      write_file(path, bytes);
      paths->push_back(path);
    }
  }

  StallMeter stall;
  auto* window = new tandrel::DuplicateWindow(paths);
  window->resize(1280, 658);
  window->show();
  // The check runs on the worker; the fill begins when its result arrives.
  auto start = Clock::now();
  run_until([&] { return !window->checking(); });
  const double check_ms = ms_since(start);
  stall.reset();
  start = Clock::now();
  run_until([&] { return window->filled(); });
  run_for(200);  // the small pictures of the first rows
  const double fill_ms = ms_since(start);
  const double fill_stall = stall.longest_ms(), fill_cpu = stall.longest_cpu_ms();

  stall.reset();
  QScrollBar* bar = window->tree()->verticalScrollBar();
  for (int step = 0; step <= 20; ++step) {
    run_step([&] { bar->setValue(bar->maximum() * step / 20); });
    run_for(60);
  }
  run_step([&] { bar->setValue(0); });
  run_for(100);
  const double scroll_stall = stall.longest_ms(), scroll_cpu = stall.longest_cpu_ms();

  stall.reset();
  start = Clock::now();
  run_step([&] {
    window->rule_box()->setCurrentIndex(window->rule_box()->findData(int(tandrel::KeepRule::ShortestPath)));
    window->apply_selected_rule();
  });
  run_for(50);
  const double rule_stall = stall.longest_ms(), rule_cpu = stall.longest_cpu_ms();

  stall.reset();
  // The rule kept each group's first file: its second is ticked off and on again.
  for (std::size_t i = 0; i < 20; ++i) {
    const std::size_t group = (i % 10) * (groups / 10);
    run_step([&] { window->tick_file(group, 1, !window->selection().ticked(group, 1)); });
  }
  run_for(50);
  const double tick_stall = stall.longest_ms(), tick_cpu = stall.longest_cpu_ms();

  std::printf("duplicate window bench, %zu groups of 2 files\n", groups);
  std::printf("  check on the worker            %8.1f ms\n", check_ms);
  std::printf("  fill the list                  %8.1f ms, longest stall %6.1f ms (cpu %6.1f ms)\n", fill_ms,
              fill_stall, fill_cpu);
  std::printf("  scroll through in 20 steps               longest stall %6.1f ms (cpu %6.1f ms)\n",
              scroll_stall, scroll_cpu);
  std::printf("  apply a rule to every group              longest stall %6.1f ms (cpu %6.1f ms)\n",
              rule_stall, rule_cpu);
  std::printf("  tick 20 times by hand                    longest stall %6.1f ms (cpu %6.1f ms)\n",
              tick_stall, tick_cpu);
  std::printf("  small pictures asked for       %8zu of %zu files\n", window->thumbnails_requested(),
              2 * groups);
  const double worst = std::max({fill_stall, scroll_stall, rule_stall, tick_stall});
  const double worst_cpu = std::max({fill_cpu, scroll_cpu, rule_cpu, tick_cpu});
  std::printf("  longest stall overall          %8.1f ms, main-thread cpu %6.1f ms (goal 50 ms)\n", worst,
              worst_cpu);
  std::fflush(stdout);
  std::_Exit(0);
}
