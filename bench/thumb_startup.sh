#!/usr/bin/env bash
# Start-up of the application to its first painted main window, under a virtual X server.
# Usage: bench/thumb_startup.sh [RUNS]   (default 15; prints each run and the median in ms)
# Builds build-bench (Release) with tandrel and a small preloaded probe that reports the first
# paint of a top-level window; the application itself is not changed. Goal: <= 300 ms.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
probe="$build/libtandrel-startup-probe.so"

if [ "${1:-}" = --measure ]; then  # inside the virtual X server
  runs="$2"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cd "$work"  # the autosave file, if any, lands here
  times=()
  for _ in $(seq "$runs"); do
    rm -f "$work/t"
    t0=$(date +%s%N)
    TANDREL_STARTUP_PROBE_OUT="$work/t" LD_PRELOAD="$probe" timeout 20 "$build/tandrel" >/dev/null 2>&1 || true
    if [ -s "$work/t" ]; then
      times+=($((($(cat "$work/t") - t0) / 1000000)))
    else
      echo "no paint reported" >&2
    fi
  done
  printf 'runs (ms): %s\n' "${times[*]}"
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median (ms): " a[int((NR+1)/2)]}'
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel tandrel-startup-probe >/dev/null
xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --measure "${1:-15}"
