// The content matcher in-process, without the command-line tool's start-up: the files of a list
// file checked for a keyword through the same queue and workers as the search engine, `runs`
// times. Prints per run the hits, the wall time and the processor time of the process (all
// threads), and the medians. Built by bench/content_bench.sh in its Release tree.
//
//   content_match_bench LIST_FILE KEYWORD [RUNS]

#include "search/content_queue.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIST_FILE KEYWORD [RUNS]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> paths;
  {
    std::ifstream list(argv[1], std::ios::binary);
    for (std::string line; std::getline(list, line);)
      if (!line.empty()) paths.push_back(line);
  }
  const std::string keyword = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<double> walls, cpus;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the page cache and the tables
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::size_t hits = 0;
    {
      const std::size_t workers = tandrel::ContentCheckQueue::default_workers();
      tandrel::ContentCheckQueue queue(keyword, workers, 4 * workers);
      std::size_t next = 0;
      while (next < paths.size() || queue.size() > 0) {
        while (next < paths.size() && !queue.full()) queue.push(paths[next++]);
        if (queue.pop()) ++hits;
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_before;
    if (run == 0) continue;
    walls.push_back(wall);
    cpus.push_back(cpu);
    std::printf("run %d: %zu hits, %.4f s wall, %.4f s CPU\n", run, hits, wall, cpu);
  }
  std::printf("median: %.4f s wall, %.4f s CPU\n", median(walls), median(cpus));
  return 0;
}
