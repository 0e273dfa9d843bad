#!/usr/bin/env bash
# Start-up of the application to its first painted main window, under a virtual X server.
# Usage: bench/thumb_startup.sh [RUNS]   (default 15; prints each run and the median in ms)
# Builds build-bench (Release) with tandrel and a small preloaded probe that reports the first
# paint; the application is not changed. Goal: <= 300 ms.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-15}"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel tandrel-startup-probe >/dev/null
probe="$build/libtandrel-startup-probe.so"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

measure() {
  local times=()
  cd "$work"  # the autosave file, if any, lands here
  for _ in $(seq "$1"); do
    rm -f "$work/t"
    local t0
    t0=$(date +%s%N)
    TANDREL_STARTUP_PROBE_OUT="$work/t" LD_PRELOAD="$probe" timeout 20 "$build/tandrel" >/dev/null 2>&1 || true
    [ -s "$work/t" ] || { echo "no paint reported" >&2; continue; }
    times+=($(( ($(cat "$work/t") - t0) / 1000000 )))
  done
  printf 'runs (ms): %s\n' "${times[*]}"
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median (ms): " a[int((NR+1)/2)]}'
}
export -f measure
export work build probe
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "measure $runs"
