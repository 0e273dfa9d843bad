// tandrel-gallery-bench: the gallery's figures.
//
//   tandrel-gallery-bench grid LIST_FILE [SECONDS]
//     Opens a gallery of the files listed (one path a line) offscreen, with the application's
//     task pump, and scrolls it up and down by one wheel notch every 16 ms until every thumbnail
//     has arrived, or SECONDS have passed. Prints the time of the open call (the main thread's),
//     when the metadata read in the background was in, the time from the first refresh to the
//     first painted grid, the longest main-thread stall (the longest gap
//     between ticks of a 2 ms timer, less 2 ms, with the CPU time the main thread spent in it: on
//     a loaded machine a gap can be the scheduler's) and the number of stalls over 50 ms, the
//     thumbnails per second in the gallery, the resident memory grown while open (at its peak and
//     at the end) and, after the window has closed, what stays above the start.
//
//   tandrel-gallery-bench pool BOX FILE...
//     Thumbnails per second of one loader (4 workers) over the files, BOX x BOX, no window.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "core/task_queue.h"
#include "gallery/gallery_loader.h"
#include "gallery/gallery_tile_view.h"
#include "gallery/gallery_window.h"
#include "thumbs/thumbnail_engine.h"

namespace {

using namespace tandrel;

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU time of the calling thread: a gap with little of it was the scheduler's, not our work.
qint64 main_thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class PaintClock final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && first_paint_ns < 0) first_paint_ns = clock->nsecsElapsed();
    return false;
  }
  const QElapsedTimer* clock = nullptr;
  qint64 first_paint_ns = -1;
};

int grid(const char* list_file, double seconds_limit) {
  std::vector<std::string> paths;
  std::ifstream list(list_file);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) paths.push_back(line);
  if (paths.empty()) {
    std::fputs("no files listed\n", stderr);
    return 2;
  }

  QWidget master;
  start_ui_task_pump(&master);
  // Shared, as a result window shares its hit list with the gallery it opens.
  const auto shared_paths = std::make_shared<const std::vector<std::string>>(paths);
  const double rss_before = resident_mib();
  QElapsedTimer clock;
  clock.start();
  GalleryWindow* gallery = open_thumbnail_viewer(&master, shared_paths);
  const double open_ms = double(clock.nsecsElapsed()) / 1e6;

  // The items are read in the background; the first refresh runs once they are in.
  qint64 items_read_ns = -1;
  QTimer items_watch;
  items_watch.setInterval(1);
  QObject::connect(&items_watch, &QTimer::timeout, [&] {
    if (items_read_ns < 0 && gallery->items_read()) {
      items_read_ns = clock.nsecsElapsed();
      items_watch.stop();
    }
  });
  items_watch.start();

  PaintClock paints;
  paints.clock = &clock;
  qint64 refresh_ns = -1;
  QObject::connect(gallery, &GalleryWindow::refresh_started, [&] {
    if (refresh_ns < 0) refresh_ns = clock.nsecsElapsed();
    paints.first_paint_ns = -1;
  });
  gallery->tile_view()->viewport()->installEventFilter(&paints);

  // Ticks of 2 ms measure how long the main thread was away; scrolling starts once the grid is
  // on screen and turns at either end.
  qint64 last_tick = -1, longest_gap = 0, last_cpu = 0, cpu_of_longest = 0, longest_cpu = 0;
  int stalls_over_50 = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(2);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const qint64 cpu = main_thread_cpu_ns();
    if (last_tick >= 0) {
      const qint64 gap = now - last_tick;
      if (gap > longest_gap) {
        longest_gap = gap;
        cpu_of_longest = cpu - last_cpu;
      }
      longest_cpu = std::max(longest_cpu, cpu - last_cpu);
      if (gap - 2000000 > 50000000) ++stalls_over_50;
    }
    last_tick = now;
    last_cpu = cpu;
  });
  probe.start();

  // A loop of its own: quitting the application's would close the gallery first.
  QEventLoop loop;
  int direction = 1;
  qint64 load_start = -1, load_end = -1;
  std::size_t arrived = 0;
  double rss_peak = 0;
  QTimer scroller;
  scroller.setTimerType(Qt::PreciseTimer);
  scroller.setInterval(16);
  QObject::connect(&scroller, &QTimer::timeout, [&] {
    // From the first grid painted after the first refresh on.
    if (refresh_ns < 0 || paints.first_paint_ns < 0) return;
    if (load_start < 0) load_start = refresh_ns;
    GalleryTileView* view = gallery->tile_view();
    if (view->scroll_position() >= view->verticalScrollBar()->maximum()) direction = -1;
    if (view->scroll_position() <= 0) direction = 1;
    gallery->scroll_units(direction);
    rss_peak = std::max(rss_peak, resident_mib());
    const bool timed_out = seconds_limit > 0 && double(clock.nsecsElapsed() - load_start) / 1e9 >= seconds_limit;
    if (GalleryLoader::running() == 0 || timed_out) {
      load_end = clock.nsecsElapsed();
      loop.quit();
    }
  });
  scroller.start();
  loop.exec();
  process_ui_tasks();

  // Thumbnails that arrived: a tile with its thumbnail's size or its pixels (a tile far from the
  // view keeps only the size; a thumbnail exactly the box's size is counted through its pixels).
  const GalleryTileView* view = gallery->tile_view();
  for (std::size_t i = 0; i < paths.size(); ++i)
    arrived += view->tile_state(i) == GalleryTileView::TileState::Shown ||
               view->tile_state(i) == GalleryTileView::TileState::Released ||
               view->tile_state(i) == GalleryTileView::TileState::Wanted;
  const double load_s = double(load_end - load_start) / 1e9;
  const double pixels_mib = double(view->pixel_bytes()) / (1024.0 * 1024.0);
  const double rss_open = resident_mib();
  rss_peak = std::max(rss_peak, rss_open);
  std::printf("files                         %zu\n", paths.size());
  std::printf("open call (window)            %.1f ms\n", open_ms);
  std::printf("metadata read (background)    %.1f ms after the open call began\n", double(items_read_ns) / 1e6);
  std::printf("refresh -> first painted grid %.1f ms\n", double(paints.first_paint_ns - refresh_ns) / 1e6);
  std::printf("longest main-thread stall     %.1f ms wall, of which %.1f ms on the CPU (stalls over 50 ms: %d)\n",
              double(longest_gap - 2000000) / 1e6, double(cpu_of_longest) / 1e6, stalls_over_50);
  std::printf("longest main-thread work      %.1f ms on the CPU between two ticks\n", double(longest_cpu) / 1e6);
  std::printf("thumbnails arrived            %zu in %.2f s = %.0f /s (while scrolling)%s\n", arrived, load_s,
              double(arrived) / load_s, GalleryLoader::running() ? ", stopped by the time limit" : "");
  std::printf("thumbnail pixels held         %.1f MiB\n", pixels_mib);
  std::printf("resident memory grown (open)  %.1f MiB at the end, %.1f MiB at the peak\n", rss_open - rss_before,
              rss_peak - rss_before);
  std::fflush(stdout);

  if (std::getenv("GALLERY_BENCH_CLOSE")) {
    // The window closes; its loader goes on to its end, as in the application, so what stays is
    // measured a moment later and again once the loader has ended (or 20 s have passed).
    probe.stop();
    scroller.stop();
    gallery->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 1000) {
      process_ui_tasks();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf("resident memory after closing %.1f MiB above the start (1 s later)\n", resident_mib() - rss_before);
    while (GalleryLoader::running() > 0 && after.elapsed() < 21000) {
      process_ui_tasks();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    process_ui_tasks();
    QCoreApplication::processEvents();
    std::printf("resident memory after closing %.1f MiB above the start (%.0f s later, loader %s)\n",
                resident_mib() - rss_before, double(after.elapsed()) / 1000.0,
                GalleryLoader::running() ? "still running" : "ended");
    std::fflush(stdout);
    std::_Exit(0);
  }

  // A sort pressed with every tile loaded: the refresh itself, then its grid on screen.
  probe.stop();
  scroller.stop();
  paints.first_paint_ns = -1;
  const qint64 press = clock.nsecsElapsed();
  const qint64 press_cpu = main_thread_cpu_ns();
  gallery->sort_button(GallerySortKey::Size)->click();
  const qint64 returned = clock.nsecsElapsed();
  const qint64 returned_cpu = main_thread_cpu_ns();
  while (paints.first_paint_ns < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  std::printf("sort press: refresh call      %.1f ms (%.1f ms on the CPU), grid painted after %.1f ms\n",
              double(returned - press) / 1e6, double(returned_cpu - press_cpu) / 1e6,
              double(paints.first_paint_ns - press) / 1e6);
  std::fflush(stdout);
  // The sort's loader is still running; the process ends without waiting for it, as the
  // application does.
  std::_Exit(0);
}

int pool(int box, int argc, char** argv) {
  std::vector<GalleryJob> jobs;
  for (int i = 0; i < argc; ++i) jobs.push_back({std::size_t(i), argv[i]});
  get_universal_thumbnail(jobs.front().path, QSize(box, box));
  std::atomic<int> made{0};
  const auto start = std::chrono::steady_clock::now();
  GalleryLoader::start(std::move(jobs), QSize(box, box), gallery_engine(),
                       [&](std::size_t, const std::string&, QImage) { ++made; });
  while (GalleryLoader::running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.1f %d\n", double(made) / seconds, made.load());
  return made == argc ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "grid") {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return grid(argv[2], argc >= 4 ? std::atof(argv[3]) : 0.0);
  }
  if (argc >= 4 && std::string(argv[1]) == "pool") {
    QCoreApplication app(argc, argv);
    return pool(std::atoi(argv[2]), argc - 3, argv + 3);
  }
  std::fputs("usage: tandrel-gallery-bench grid LIST_FILE [SECONDS] | pool BOX FILE...\n", stderr);
  return 2;
}
