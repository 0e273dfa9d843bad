// Result window with many hits: the longest event-loop stall while the rows are prepared, while
// the table fills, and around one sort with its refill; the time of each phase; and the heap
// bytes per hit of the hit lists, of the prepared rows and of the filled table.
//
//   QT_QPA_PLATFORM=offscreen result_window_bench [hits]   (default 1000000)

#include <QApplication>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/task_queue.h"
#include "results/result_sort.h"
#include "results/result_table_model.h"
#include "results/search_result_window.h"
#include "event_loop_timing.h"

namespace {

using bench_timing::Clock;
using bench_timing::ms_since;
using bench_timing::run_until;
using bench_timing::StallMeter;
using bench_timing::thread_cpu_ms;


// Sums glibc's bytes in use in ordinary chunks (uordblks) and in separately mapped blocks
// (hblkhd); the difference between two calls is what a phase left allocated, and freed memory does
// not count.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Paths of the shape a photo archive gives: about 60 bytes each.
void make_hits(std::size_t count, std::vector<std::string>& files, std::vector<std::string>& infos) {
  // Reserving up front puts the vectors' full capacity into the hit-list figure at once.
  files.reserve(count);
  infos.reserve(count);
  char path[128];
  char info[256];
  for (std::size_t i = 0; i < count; ++i) {
    // Multiplying by 104729 scatters the image numbers, so that hit order differs from name order;
    // within any million consecutive i no number repeats.
    std::snprintf(path, sizeof path, "/home/user/Pictures/Archive/%04zu/Event-%04zu/IMG_%06zu.JPG",
                  2000 + i % 24, (i * 7919) % 10000, (i * 104729) % 1000000);
    // Info text is two dates, a size and the path, comma-separated; for i = 13 it starts
    // "2023/02/14 10:00:00,2024/06/12 13:13:00,4.81,".
    std::snprintf(info, sizeof info, "2023/%02zu/%02zu 10:00:00,2024/%02zu/%02zu %02zu:%02zu:00,%.2f,%s",
                  1 + i % 12, 1 + i % 28, 1 + (i * 5) % 12, 1 + (i * 3) % 28, i % 24, i % 60,
                  static_cast<double>((i * 37) % 5000) / 100.0, path);
    files.emplace_back(path);
    infos.emplace_back(info);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the window still opens offscreen; a platform set by the caller is kept. This
  // must happen before QApplication is built.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::size_t hits = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  QObject pump_owner;
  // Started before the window exists, with pump_owner living to the end of main.
  tandrel::start_ui_task_pump(&pump_owner);

  // Taken before the hit lists are made, so heap_lists minus this is their cost alone.
  const std::size_t heap_start = heap_in_use();
  std::vector<std::string> files;
  std::vector<std::string> infos;
  make_hits(hits, files, infos);
  const std::size_t heap_lists = heap_in_use();

  StallMeter stall;
  // Reset before the constructor, so any blocking in the constructor or show counts toward the
  // prepare stall.
  stall.reset();
  auto start = Clock::now();
  auto* window = new tandrel::SearchResultWindow(nullptr, std::move(files), std::move(infos),
                                                 QString("Unknown(FastMode)"), 1.0);
  window->show();
  const double construct_ms = ms_since(start);
  // run_until spins the event loop until the title shows " hits)", taken here as the sign that the
  // prepared rows have arrived; prepare_ms therefore includes construct_ms.
  run_until([&] { return window->windowTitle().contains(" hits)"); });
  const double prepare_ms = ms_since(start);
  const double prepare_stall = stall.longest_ms();
  const std::size_t heap_rows = heap_in_use();

  stall.reset();
  start = Clock::now();
  // Timed from the end of preparation, so fill_ms covers only the stepwise table fill.
  run_until([&] { return !window->fill_pending(); });
  const double fill_ms = ms_since(start);
  const double fill_stall = stall.longest_ms();
  const std::size_t heap_filled = heap_in_use();

  struct SortFigure {
    const char* column;
    double sort_call_ms, sort_call_cpu_ms, refill_ms, stall_ms;
  };
  std::vector<SortFigure> sorts;
  for (auto [column, name] : {std::pair{tandrel::ResultColumn::Name, "name"},
                              std::pair{tandrel::ResultColumn::Size, "size"},
                              std::pair{tandrel::ResultColumn::Mtime, "date"}}) {
    stall.reset();
    double call_ms = 0.0;
    double call_cpu_ms = 0.0;
    bool sorted = false;
    start = Clock::now();
    // The sort is run from a zero-delay timer inside the event loop, so the stall meter sees the
    // blocking sort call the way it would see one made from the running window.
    QTimer::singleShot(0, [&, column = column] {
      const auto call_start = Clock::now();
      const double cpu_start = thread_cpu_ms();
      window->sort_column(column);
      call_ms = ms_since(call_start);
      call_cpu_ms = thread_cpu_ms() - cpu_start;
      sorted = true;
    });
    // A round ends only once the timer has run and the refill it started has finished, so
    // refill_ms includes call_ms.
    run_until([&] { return sorted && !window->fill_pending(); });
    sorts.push_back({name, call_ms, call_cpu_ms, ms_since(start), stall.longest_ms()});
  }

  // The row sort alone, without the table's reset and first fill step around it.
  struct PureSort {
    const char* column;
    double wall_ms, cpu_ms;
  };
  std::vector<PureSort> pure_sorts;
  start = Clock::now();
  window->table_model()->clear_rows();
  const double clear_ms = ms_since(start);
  // Each pure sort works on this one copy in turn, so every sort starts from the order the
  // previous one left.
  tandrel::ResultRows rows = window->tree_data();
  for (auto [column, name] : {std::pair{tandrel::ResultColumn::Name, "name"},
                              std::pair{tandrel::ResultColumn::Path, "path"},
                              std::pair{tandrel::ResultColumn::Type, "type"},
                              std::pair{tandrel::ResultColumn::Size, "size"},
                              std::pair{tandrel::ResultColumn::Mtime, "date"}}) {
    start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    tandrel::sort_rows(rows, column, true);
    pure_sorts.push_back({name, ms_since(start), thread_cpu_ms() - cpu_start});
  }

  // Dividing by 1 when hits is 0 avoids dividing by zero in the per-hit figures.
  const double n = static_cast<double>(hits ? hits : 1);
  std::printf("result window bench, %zu hits\n", hits);
  std::printf("  open (constructor + show)     %8.1f ms\n", construct_ms);
  std::printf("  prepare until rows arrive     %8.1f ms, longest stall %6.1f ms\n", prepare_ms,
              prepare_stall);
  std::printf("  fill (%d rows per step)      %8.1f ms, longest stall %6.1f ms\n",
              tandrel::SearchResultWindow::FILL_STEP_ROWS, fill_ms, fill_stall);
  for (const SortFigure& s : sorts) {
    std::printf("  sort by %-5s: sort call %6.1f ms (cpu %6.1f), with refill %8.1f ms, longest stall %6.1f ms\n",
                s.column, s.sort_call_ms, s.sort_call_cpu_ms, s.refill_ms, s.stall_ms);
  }
  std::printf("  emptying the filled table            %6.1f ms\n", clear_ms);
  for (const PureSort& s : pure_sorts) {
    std::printf("  rows alone, by %-5s descending  %6.1f ms (cpu %6.1f)\n", s.column, s.wall_ms,
                s.cpu_ms);
  }
  // The differences cast to double show a phase that frees more than it allocates as a negative
  // figure.
  std::printf("  heap per hit: hit lists %5.0f B, prepared rows %5.0f B, filled table %5.0f B\n",
              (heap_lists - heap_start) / n, (heap_rows - heap_lists) / n,
              (static_cast<double>(heap_filled) - static_cast<double>(heap_rows)) / n);
  std::printf("  window total per hit: %5.0f B without the hit lists, %5.0f B with them\n",
              (static_cast<double>(heap_filled) - static_cast<double>(heap_lists)) / n,
              (static_cast<double>(heap_filled) - static_cast<double>(heap_start)) / n);
  std::fflush(stdout);
  // _Exit skips destructors and does not flush stdio, hence the fflush above; the window is never
  // deleted.
  std::_Exit(0);
}
