// List files of many hits: milliseconds to save (SAVE TXT's text and its atomic write) and to load
// (LOAD TXT's reading), best of three, in wall time and in CPU time (on a busy machine wall time
// mostly measures the other processes), and how long a result window of the loaded list takes
// to open. With a dump folder it also writes the hit list and its records there (NUL-separated) for
// list_file_bench.py, which times Python's csv module on the same lists.
//
//   QT_QPA_PLATFORM=offscreen list_file_bench [hits] [dump-folder]   (default 1000000)

#include <QApplication>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "results/list_file.h"
#include "results/search_result_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Paths of the shape a photo archive gives, about 60 bytes each; one in a hundred holds a comma
// and one in a thousand a double quote, so that quoting is part of the work.
void make_hits(std::size_t count, std::vector<std::string>& files, std::vector<std::string>& infos) {
  files.reserve(count);
  infos.reserve(count);
  char path[160];
  char info[320];
  for (std::size_t i = 0; i < count; ++i) {
    const char* extra = i % 1000 == 0 ? " \"copy\"" : i % 100 == 0 ? ", edited" : "";
    std::snprintf(path, sizeof path,
                  "/home/user/Pictures/Archive/%04zu/Event-%04zu/IMG_%07zu%s.JPG", 2000 + i % 24,
                  (i * 7919) % 10000, i, extra);
    std::snprintf(info, sizeof info,
                  "2023/%02zu/%02zu 10:00:00,2024/%02zu/%02zu %02zu:%02zu:00,%.2f,%s", 1 + i % 12,
                  1 + i % 28, 1 + (i * 5) % 12, 1 + (i * 3) % 28, i % 24, i % 60,
                  static_cast<double>((i * 37) % 5000) / 100.0, path);
    files.emplace_back(path);
    infos.emplace_back(info);
  }
}

void dump(const std::string& file, const std::vector<std::string>& texts) {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& text : texts) out << text << '\0';
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::size_t hits = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  std::vector<std::string> files, infos;
  make_hits(hits, files, infos);
  if (argc > 2) {
    dump(folder + "/files.bin", files);
    dump(folder + "/infos.bin", infos);
  }
  const std::string list = folder + "/tandrel-list-bench.txt";

  double save_ms = 1e9, load_ms = 1e9, save_cpu_ms = 1e9, load_cpu_ms = 1e9;
  std::size_t loaded = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    double cpu_start = cpu_ms();
    const tandrel::SaveOutcome saved = tandrel::save_list_file(list, files, files, infos);
    save_ms = std::min(save_ms, ms_since(start));
    save_cpu_ms = std::min(save_cpu_ms, cpu_ms() - cpu_start);
    if (saved.error || saved.records != hits) {
      std::fprintf(stderr, "save failed: %s\n", saved.error.value_or("").c_str());
      return 1;
    }
    start = Clock::now();
    cpu_start = cpu_ms();
    // LOAD TXT's whole work before the window: the file read and the texts the window takes.
    tandrel::LoadedList list_back = tandrel::read_list_file(list);
    auto [paths_back, infos_back] = list_back.strings();
    load_ms = std::min(load_ms, ms_since(start));
    load_cpu_ms = std::min(load_cpu_ms, cpu_ms() - cpu_start);
    if (list_back.error || paths_back != files) {
      std::fprintf(stderr, "load failed: %s\n", list_back.error.value_or("").c_str());
      return 1;
    }
    loaded = paths_back.size();
  }

  tandrel::LoadedList list_back = tandrel::read_list_file(list);
  auto [window_paths, window_infos] = list_back.strings();
  const auto start = Clock::now();
  auto* window = new tandrel::SearchResultWindow(nullptr, std::move(window_paths),
                                                 std::move(window_infos), QString::number(loaded),
                                                 std::nullopt);
  window->show();
  const double open_ms = ms_since(start);

  std::printf("hits %zu\nsave_ms %.1f\nload_ms %.1f\nsave_cpu_ms %.1f\nload_cpu_ms %.1f\n"
              "window_open_ms %.1f\n",
              hits, save_ms, load_ms, save_cpu_ms, load_cpu_ms, open_ms);
  std::fflush(stdout);
  std::_Exit(0);  // the window's row preparation is still running; nothing more to measure
}
