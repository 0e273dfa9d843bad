#!/usr/bin/env bash
# Decompression bombs: time and peak memory of `tandrel-cli thumb FILE 100 OUT.png` for files of
# a few bytes to a few hundred kilobytes that declare enormous images, Release build. Every file
# should give no thumbnail (exit status 1) quickly and with a peak far below the decode budget
# (DECODE_MEMORY_BUDGET_MB in src/thumbs/image_decode.h); the rows after the docx are within the
# pixel limit and show what the budget, the side limit and the row check let through.
# Usage: bench/thumb_bombs.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"

"$root/scripts/deps"
[ -x /usr/bin/time ] || { echo "GNU time missing: scripts/deps --bench installs it" >&2; exit 2; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel-cli tandrel-bomb-files >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/tmp"
"$build/tandrel-bomb-files" "$work/files" >"$work/list"

# No system thumbnailer: the engine's own paths alone are measured.
export XDG_DATA_HOME="$work/tmp" XDG_DATA_DIRS="$work/tmp" XDG_CACHE_HOME="$work/tmp" TMPDIR="$work/tmp"
printf '%-33s %-22s %9s %-11s %8s %9s\n' file declares bytes result seconds peak_MB
while IFS=$'\t' read -r name declares; do
  file="$work/files/$name"
  set +e
  /usr/bin/time -f '%e %M' -o "$work/time" timeout 300 "$build/tandrel-cli" thumb "$file" 100 \
    "$work/out.png" 2>/dev/null
  status=$?
  set -e
  case $status in
    0) result=thumbnail ;;
    1) result="no image" ;;
    124) result="timed out" ;;
    *) result="status $status" ;;
  esac
  read -r seconds peak_kb < <(tail -n 1 "$work/time")
  printf '%-33s %-22s %9s %-11s %8s %9s\n' "$name" "$declares" "$(stat -c %s "$file")" "$result" \
    "$seconds" "$((peak_kb / 1024))"
done <"$work/list"
