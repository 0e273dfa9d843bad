// Grouping speed of the similar-picture check on a synthetic feed: N distinct random
// fingerprints (default 100,000), a tenth of them near copies of another, grouped at every
// level (or only LEVEL); prints the median of five runs per level in milliseconds, of wall
// time and of this process's CPU time (which a busy machine inflates less), and the groups found.
//   similar_grouping_bench [N] [LEVEL]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "similar/similar_grouping.h"

static double cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
  std::mt19937_64 random(42);
  std::vector<tandrel::PictureFingerprint> prints;
  prints.reserve(count);
  while (prints.size() < count) {
    tandrel::PictureFingerprint print{random(), random(), random(), random()};
    if (!prints.empty() && random() % 10 == 0) {
      print = prints[random() % prints.size()];
      for (int flips = int(random() % 8); flips > 0; --flips) {
        print.dct ^= std::uint64_t(1) << (random() % 64);
        print.diff ^= std::uint64_t(1) << (random() % 64);
      }
    }
    prints.push_back(print);
  }
  std::printf("%zu fingerprints\n", count);
  for (const tandrel::SimilarityLevel& level : tandrel::similarity_levels()) {
    if (argc > 2 && std::strcmp(argv[2], level.ascii) != 0) continue;
    std::vector<double> times, cpu_times;
    std::size_t groups = 0;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = cpu_ms();
      groups = tandrel::group_similar_pictures(prints, level.threshold).size();
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      cpu_times.push_back(cpu_ms() - cpu_start);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    std::printf("%-8s (%2d/%2d bits): median %8.1f ms wall, %8.1f ms CPU, %zu groups\n", level.ascii,
                level.threshold.dct, level.threshold.diff, times[2], cpu_times[2], groups);
  }
  return 0;
}
