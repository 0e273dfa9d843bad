#!/usr/bin/env bash
# Result window with many hits: longest event-loop stall during row preparation, the chunked
# fill and sorts, the time of each, and heap bytes per hit. Goals: no stall over 50 ms during
# the fill, a sort well under a second, at most about 400 bytes per hit for the window's rows.
# Usage: bench/result_window_bench.sh [HITS]   (default 1000000; BUILD_DIR overrides build-bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_BENCH=ON \
  -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target result_window_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/result_window_bench" "${1:-1000000}" 2> >(grep -v "plugin does not support" >&2)
