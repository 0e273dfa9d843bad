// tandrel-thumb-bench BOX FILE...: milliseconds per image of get_universal_thumbnail for a
// BOX x BOX box, one thread, files in the order given (each decoded once after one warm-up
// call on the first file). Prints "<ms per image> <images>" on standard output.

#include "thumbs/thumbnail_engine.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tandrel-thumb-bench BOX FILE...\n", stderr);
    return 2;
  }
  QCoreApplication app(argc, argv);
  const int box = std::atoi(argv[1]);
  tandrel::get_universal_thumbnail(argv[2], QSize(box, box));
  int made = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 2; i < argc; ++i)
    if (!tandrel::get_universal_thumbnail(argv[i], QSize(box, box)).isNull()) ++made;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f %d\n", ms / (argc - 2), made);
  return made == argc - 2 ? 0 : 1;
}
