#!/usr/bin/env bash
# Decompression bombs: time and peak memory (children included) of `tandrel-cli thumb FILE 100
# OUT.png` for files of a few bytes to a few hundred kilobytes that declare enormous images,
# Release build. Goals: every row within 5 s and 1.1 GB, the Excel row (four copies exported with
# thumbnails by the sixteen export workers) within 1.5 GB. Rows marked "service" run with the
# desktop's thumbnailers registered: a file our decoder refused must not reach them.
# Usage: bench/thumb_bombs.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build-bench}"

"$root/scripts/deps" --bench
[ -x /usr/bin/time ] || { echo "GNU time missing: scripts/deps --bench installs it" >&2; exit 2; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel-cli tandrel-bomb-files >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/tmp" "$work/cache"
"$build/tandrel-bomb-files" "$work/files" >"$work/list"

# seconds: wall time; cpu_s: user and system time, children included (the decode's time limit is
# processor time, so on a busy machine cpu_s is the figure to compare with the 5 s goal).
printf '%-32s %-25s %9s %-11s %8s %6s %9s\n' file declares bytes result seconds cpu_s peak_MB
while IFS=$'\t' read -r name declares mode; do
  file="$work/files/$name"
  rm -rf "$work/cache"/* "$work/out".*
  if [ "$mode" = service ]; then
    # The real thumbnailer registrations, an empty thumbnail cache.
    env=(env XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp")
  else
    # No system thumbnailer: the engine's own paths alone are measured.
    env=(env XDG_DATA_HOME="$work/tmp" XDG_DATA_DIRS="$work/tmp" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp")
  fi
  if [ "$mode" = excel4 ]; then
    for i in 1 2 3 4; do cp "$file" "$work/files/copy-$i-$name"; done
    command=("$build/tandrel-cli" excel --thumbnails "$work/files"/copy-?-"$name" "$work/out.xlsx")
  else
    command=("$build/tandrel-cli" thumb "$file" 100 "$work/out.png")
  fi
  set +e
  "${env[@]}" /usr/bin/time -f '%e %U %S %M' -o "$work/time" timeout 300 "${command[@]}" >/dev/null 2>&1
  status=$?
  set -e
  case $status in
    0) result=$([ "$mode" = excel4 ] && echo written || echo thumbnail) ;;
    1) result="no image" ;;
    124) result="timed out" ;;
    *) result="status $status" ;;
  esac
  read -r seconds user system peak_kb < <(tail -n 1 "$work/time")
  printf '%-32s %-25s %9s %-11s %8s %6.2f %9s\n' "$name" "$declares" "$(stat -c %s "$file")" "$result" \
    "$seconds" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" "$((peak_kb / 1024))"
done <"$work/list"
