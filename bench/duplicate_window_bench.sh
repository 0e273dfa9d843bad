#!/usr/bin/env bash
# The window "重複ファイル" with many groups: longest event-loop stall while the list fills, while
# it scrolls, while a rule is applied and while files are ticked. Goal: no stall over 50 ms with
# 10,000 groups.
# Usage: bench/duplicate_window_bench.sh [GROUPS]   (default 10000; BUILD_DIR overrides build-bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_BENCH=ON \
  -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target duplicate_window_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/duplicate_window_bench" "${1:-10000}" 2> >(grep -v "plugin does not support" >&2)
