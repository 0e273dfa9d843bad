// Folder map with many folders: the time to open the window (model, layout and scene built, then
// the first paint of the canvas), the time of one zoom step with its repaint on the main thread,
// and the time of the safe-ratio image export. Goals: open within 2 s, a zoom step within 100 ms.
// Wall time and the main thread's CPU time are both printed: on a busy machine wall time mostly
// measures the other processes.
//
//   QT_QPA_PLATFORM=offscreen folder_map_bench [folders]   (default 100000)

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foldermap/folder_map_canvas.h"
#include "foldermap/folder_map_layout.h"
#include "foldermap/folder_map_model.h"
#include "foldermap/folder_map_window.h"
#include "foldermap/map_export_plan.h"
#include "foldermap/map_image_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stopwatch {
  Clock::time_point wall = Clock::now();
  double cpu = thread_cpu_ms();

  static double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
  }
  double wall_ms() const { return std::chrono::duration<double, std::milli>(Clock::now() - wall).count(); }
  double cpu_ms() const { return thread_cpu_ms() - cpu; }
};

class PaintCounter final : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Leaf folders spread over groups of a thousand, one hit each, as a photo archive would be.
std::vector<std::string> archive_hits(std::size_t leaves) {
  std::vector<std::string> hits;
  hits.reserve(leaves);
  char path[96];
  for (std::size_t i = 0; i < leaves; ++i) {
    std::snprintf(path, sizeof path, "/archive/photos/g%03zu/shoot_%06zu/IMG_0001.jpg", i / 1000, i);
    hits.emplace_back(path);
  }
  return hits;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::size_t target = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  // About 1 folder per 1000 leaves is a group, plus the root and two folders above the groups.
  const std::size_t leaves = target > 3 ? target - 3 - target / 1001 : 1;
  const std::vector<std::string> hits = archive_hits(leaves);

  const Stopwatch open_clock;
  Stopwatch step;
  auto model = std::make_shared<const tandrel::FolderMapModel>(hits);
  const double model_ms = step.wall_ms();
  step = Stopwatch();
  auto layout = std::make_shared<const tandrel::FolderMapLayout>(model);
  const double layout_ms = step.wall_ms();
  step = Stopwatch();
  auto* window = new tandrel::FolderMapWindow(nullptr, layout);
  window->resize(1100, 850);
  const double window_ms = step.wall_ms();
  PaintCounter counter;
  window->canvas()->viewport()->installEventFilter(&counter);
  step = Stopwatch();
  window->show();
  while (counter.paints == 0 && step.wall_ms() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const double paint_ms = step.wall_ms();
  const double open_wall = open_clock.wall_ms();
  const double open_cpu = open_clock.cpu_ms();

  std::printf("folders: %zu (hits %zu)\n", model->size(), hits.size());
  std::printf("open: %.0f ms wall, %.0f ms main-thread CPU  (goal <= 2000 ms)\n", open_wall, open_cpu);
  std::printf("  model %.0f ms, layout %.0f ms, window and scene %.0f ms, first paint %.0f ms\n",
              model_ms, layout_ms, window_ms, paint_ms);

  // Zoom steps: in and out around the top, then out until the whole map fits (about 50 steps
  // of 0.8 for 100,000 folders), each with a synchronous repaint.
  std::vector<double> factors = {1.2, 1.2};
  for (int i = 0; i < 50; ++i) factors.push_back(0.8);
  factors.push_back(0);
  std::vector<double> walls;
  std::vector<double> cpus;
  for (const double factor : factors) {
    const Stopwatch zoom;
    window->change_zoom(factor);
    window->canvas()->viewport()->repaint();
    QCoreApplication::processEvents();
    walls.push_back(zoom.wall_ms());
    cpus.push_back(zoom.cpu_ms());
  }
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  std::printf("zoom step (%zu steps with repaint): median %.1f ms, worst %.1f ms wall; "
              "worst %.1f ms main-thread CPU  (goal <= 100 ms)\n",
              walls.size(), walls[walls.size() / 2], walls.back(), cpus.back());

  const tandrel::MapSize size = layout->calc_size();
  const tandrel::MapScaleQuestion question = tandrel::map_scale_question(size);
  const tandrel::MapPixelSize pixels = tandrel::map_pixel_size(size, question.safe_ratio);
  QTemporaryDir dir;
  const std::string out = QFile::encodeName(dir.filePath("map.png")).toStdString();
  const Stopwatch export_clock;
  const auto result = tandrel::generate_and_save(*layout, question.safe_ratio, out);
  std::printf("export at the safe ratio %.5f (%lld x %lld px): %s in %.0f ms (worker thread)\n",
              question.safe_ratio, static_cast<long long>(pixels.width),
              static_cast<long long>(pixels.height), result.saved() ? "written" : "FAILED",
              export_clock.wall_ms());
  delete window;
  return 0;
}
