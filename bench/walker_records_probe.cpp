// The walker inside one process, without the command line's start-up: the time of a walk that
// reads every folder, of a first walk that writes its record, and of repeated walks that start
// from the record on disk (as a new run of the program does) or in memory (as the next search in
// the same window does), each the median of several rounds. Wall time and the process's CPU time
// (all threads) are printed; bench/walker_bench.py --parts records runs it beside the CLI.
//
//   XDG_CACHE_HOME=/tmp/x walker_records_probe FOLDER [rounds] [repeat]   (default 5 rounds)
//
// With "repeat", only the repeated walks from memory run, with "load" only loads of the record
// (many rounds: for a profiler).

#include "search/folder_record.h"
#include "search/folder_record_file.h"
#include "search/tree_walker.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
  std::vector<double> wall, cpu, finish, handed_out;
  size_t paths = 0;
  size_t reused = 0;
  size_t read = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One walk as a search makes it: every path looked at (its name compared with a keyword), the
// record kept when the walk ends.
void walk_once(const std::string& folder, Figures& figures) {
  const double cpu = process_cpu_seconds();
  const auto start = Clock::now();
  std::atomic<bool> stop{false};
  size_t paths = 0;
  size_t hits = 0;
  Clock::time_point finish_start;
  {
    tandrel::TreeWalker walker(&stop, nullptr);
    std::string error;
    walker.start(folder, true, error);
    walker.read_paths([&](std::string_view path) {
      ++paths;
      const size_t slash = path.rfind('/');
      if (path.substr(slash + 1).find("invoice") != std::string_view::npos) ++hits;
      return true;
    });
    finish_start = Clock::now();
    figures.handed_out.push_back(std::chrono::duration<double>(finish_start - start).count());
    walker.finish();
    // A search hands its record to the writer thread; its time is counted here all the same.
    tandrel::wait_for_folder_record_writes();
    figures.reused = walker.folders_from_record();
    figures.read = walker.folders_read_for_record();
  }
  const auto end = Clock::now();
  figures.wall.push_back(std::chrono::duration<double>(end - start).count());
  figures.finish.push_back(std::chrono::duration<double>(end - finish_start).count());
  figures.cpu.push_back(process_cpu_seconds() - cpu);
  figures.paths = paths + (hits > paths ? 1 : 0);
}

void print(const char* label, const Figures& figures, double base_wall) {
  const double wall = median(figures.wall);
  std::printf("  %-46s %8.4f s wall (%5.2f x plain walk)  %8.4f s CPU  last path handed out %7.4f s  finish and "
              "record write %7.4f s  %zu paths, %zu folders from the record, %zu read\n",
              label, wall, base_wall > 0 ? wall / base_wall : 1.0, median(figures.cpu), median(figures.handed_out),
              median(figures.finish),
              figures.paths, figures.reused, figures.read);
  std::fflush(stdout);
}

void remove_records() {
  std::error_code ignored;
  std::filesystem::remove_all(tandrel::folder_record_directory(), ignored);
  tandrel::forget_folder_records();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: walker_records_probe FOLDER [rounds]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (argc > 3 && std::string(argv[3]) == "repeat") {
    setenv("TANDREL_FOLDER_RECORDS", "1", 1);
    Figures settle, repeated;
    walk_once(folder, settle);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    walk_once(folder, settle);
    for (int i = 0; i < rounds; ++i) walk_once(folder, repeated);
    print("repeated walk, record held in memory", repeated, 0);
    return 0;
  }

  if (argc > 3 && std::string(argv[3]) == "load") {
    // Only loads of the record on disk (written by a first walk here), for a profiler.
    setenv("TANDREL_FOLDER_RECORDS", "1", 1);
    Figures settle;
    walk_once(folder, settle);
    for (int i = 0; i < rounds; ++i) {
      tandrel::forget_folder_records();
      tandrel::load_folder_record(tandrel::record_key_for(folder));
    }
    tandrel::forget_folder_records();
    return 0;
  }

  // The walk with records off and the first walk with records on take turns, so that a change
  // of the machine's load weighs on both alike.
  Figures plain, first, from_disk, from_memory, warm_up;
  setenv("TANDREL_FOLDER_RECORDS", "0", 1);
  walk_once(folder, warm_up);
  for (int i = 0; i < rounds; ++i) {
    setenv("TANDREL_FOLDER_RECORDS", "0", 1);
    walk_once(folder, plain);
    setenv("TANDREL_FOLDER_RECORDS", "1", 1);
    remove_records();
    walk_once(folder, first);
  }
  const double base = median(plain.wall);
  std::printf("In-process walks of %s (medians of %d)\n", folder.c_str(), rounds);
  print("walk reading every folder (records off)", plain, base);
  print("first walk, record written", first, base);

  // Every folder settled, then recorded as trusted.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  tandrel::forget_folder_records();
  Figures settle;
  walk_once(folder, settle);

  for (int i = 0; i < rounds; ++i) {
    tandrel::forget_folder_records();
    walk_once(folder, from_disk);
  }
  print("repeated walk, record loaded from disk", from_disk, base);
  for (int i = 0; i < rounds; ++i) walk_once(folder, from_memory);
  print("repeated walk, record held in memory", from_memory, base);

  // Writing the record alone, as the writer thread does after a search that read a folder.
  if (auto record = tandrel::recorded_folder(tandrel::record_key_for(folder))) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
      timespec cpu_start{}, cpu_end{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
      const auto start = Clock::now();
      tandrel::save_folder_record(tandrel::record_key_for(folder), *record);
      wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
      cpu.push_back(double(cpu_end.tv_sec - cpu_start.tv_sec) + double(cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e9);
    }
    const auto size = tandrel::measure_folder_record(*record);
    std::printf("  %-46s %8.4f s wall (%5.2f x plain walk)  %8.4f s CPU  (%zu folders, %zu entries)\n",
                "record encoded and written (no sync)", median(wall), median(wall) / base, median(cpu),
                size.folders, size.entries);
  }

  // Loading the record alone, as a new run of the program does before its first walk.
  {
    const std::string key = tandrel::record_key_for(folder);
    std::vector<double> wall, cpu;
    for (int i = 0; i < 3 * rounds; ++i) {
      tandrel::forget_folder_records();
      timespec cpu_start{}, cpu_end{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
      const auto start = Clock::now();
      auto loaded = tandrel::load_folder_record(key);
      loaded.reset();
      tandrel::forget_folder_records();  // freed within the time: a search frees it too
      wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
      cpu.push_back(double(cpu_end.tv_sec - cpu_start.tv_sec) + double(cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e9);
    }
    std::printf("  %-46s %8.4f s wall (%5.2f x plain walk)  %8.4f s CPU\n", "record loaded from disk and freed",
                median(wall), median(wall) / base, median(cpu));
  }

  // What holding the record costs: the heap it takes (freed memory of earlier walks is used
  // again, so resident memory would not show it) and the block its file was read into.
  tandrel::forget_folder_records();
  const size_t heap_before = mallinfo2().uordblks + mallinfo2().hblkhd;
  if (auto held = tandrel::load_folder_record(tandrel::record_key_for(folder))) {
    const size_t heap = mallinfo2().uordblks + mallinfo2().hblkhd - heap_before;
    const std::string key = tandrel::record_key_for(folder);
    const size_t block = tandrel::encoded_folder_record_size(key, tandrel::current_record_owner(), *held);
    const auto size = tandrel::measure_folder_record(*held);
    const double entries = double(size.entries + 1);  // the folder itself too
    const double bytes = double(heap + block);
    std::printf("  record held in memory: %.1f MiB (%.1f MiB heap, %.1f MiB read block), %.1f bytes per entry, "
                "%.1f beyond its name\n",
                bytes / 1048576.0, double(heap) / 1048576.0, double(block) / 1048576.0, bytes / entries,
                (bytes - double(size.name_bytes)) / entries);
  }
  remove_records();
  return 0;
}
