#!/usr/bin/env bash
# Start-up of tandrel-cli beside find, and of the window program, side by side in one hyperfine
# run (medians and means in ms). Goal: `tandrel-cli search` of an empty folder <= 15 ms.
# Usage: bench/cli_startup.sh [RUNS] [BUILD] [OTHER]   (default 100 runs; BUILD default
#        build-bench, configured and built here in Release unless it already holds the programs;
#        OTHER: a folder with another version's tandrel and tandrel-cli, measured in the same run)
# The window program starts on the offscreen platform, shows its main window and closes at once
# (TANDREL_CLOSE_AFTER_START), so its figure is the whole start and close, not only the first
# paint (bench/thumb_startup.sh measures that under a virtual X server).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-100}"
build="$(realpath -m "${2:-$root/build-bench}")"
other="${3:+$(realpath "$3")}"
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 2; }

if [ ! -x "$build/tandrel-cli" ] || [ ! -x "$build/tandrel" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
  cmake --build "$build" --target tandrel tandrel-cli >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
empty="$work/empty"
mkdir "$empty"
# The window program reads and writes its autosave in the working folder.
cd "$work"
export QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export TANDREL_CLOSE_AFTER_START=1

commands=(-n "find EMPTY" "find $empty")
for dir in "$build" $other; do
  label=""
  [ "$dir" = "$build" ] || label="(other) "
  commands+=(-n "${label}tandrel-cli search" "$dir/tandrel-cli search --folder $empty --keyword x"
             -n "${label}tandrel-cli --version" "$dir/tandrel-cli --version"
             -n "${label}tandrel start+close" "$dir/tandrel")
done
hyperfine -N --warmup 10 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null

python3 - "$work/times.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
find = statistics.median(results[0]["times"])
print(f"{'command':<34}{'median ms':>10}{'mean ms':>10}{'x find':>8}")
for r in results:
    median = statistics.median(r["times"])
    print(f"{r['command']:<34}{median * 1000:>10.1f}{r['mean'] * 1000:>10.1f}{median / find:>8.2f}")
PY
