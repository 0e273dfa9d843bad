#!/usr/bin/env bash
# Folder map with many folders: opening the window (model, layout, scene and first paint), one
# zoom step with its repaint, and the safe-ratio image export. Goals: open within 2 s, a zoom step
# within 100 ms.
# Usage: bench/folder_map_bench.sh [FOLDERS]   (default 100000; BUILD_DIR overrides build-bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_BENCH=ON \
  -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target folder_map_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/folder_map_bench" "${1:-100000}" 2> >(grep -v "plugin does not support\|XDG_RUNTIME_DIR" >&2)
