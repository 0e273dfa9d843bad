#!/usr/bin/env bash
# File operations: the copy against `cp -p` on the same files in the same run (one 1 GiB file,
# 10,000 small files; best of three rounds each), and the result window's bookkeeping when
# 10,000 selected rows of a 1,000,000-hit window are renamed (both batch forms) or trashed.
# Goals: each copy within 1.2x of `cp -p`; bookkeeping linear (a second or two, not minutes).
# Usage: bench/file_ops_bench.sh [WORK_FOLDER]   (default a fresh folder under /tmp, which needs
#        about 3.5 GB; BUILD_DIR overrides build-bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_BENCH=ON \
  -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target file_ops_bench >/dev/null
bench="$build/file_ops_bench"

if [ -n "${1:-}" ]; then
  mkdir -p "$1"
  work="$(mktemp -d "$1/tandrel-fileops-bench.XXXXXX")"
else
  work="$(mktemp -d /tmp/tandrel-fileops-bench.XXXXXX)"
fi
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/small" "$work/book"
echo "making the files in $work ..."
head -c 1G /dev/urandom > "$work/src/big.bin"
head -c $((10000 * 20480)) /dev/urandom | split -b 20480 -a 4 -d - "$work/src/small/f"
sync

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -n1; }

# Three rounds; each times cp -p and ours on the same sources into fresh folders, the one that
# goes first alternating, since the second copy meets the first one's write-back.
cp_big=(); ours_big=(); cp_small=(); ours_small=()
time_cp() { local s e; sync; s=$(now); cp -p "$@"; e=$(now); awk "BEGIN{print $e - $s}"; }
time_ours() { sync; "$bench" copy "$@"; }
for round in 1 2 3; do
  rm -rf "$work/dest"; mkdir -p "$work/dest/cp" "$work/dest/ours"; sync
  if [ $((round % 2)) -eq 1 ]; then
    cp_big+=("$(time_cp "$work/src/big.bin" "$work/dest/cp/")")
    ours_big+=("$(time_ours "$work/dest/ours" "$work/src/big.bin")")
  else
    ours_big+=("$(time_ours "$work/dest/ours" "$work/src/big.bin")")
    cp_big+=("$(time_cp "$work/src/big.bin" "$work/dest/cp/")")
  fi
  rm -rf "$work/dest"; mkdir -p "$work/dest/cp" "$work/dest/ours"; sync
  if [ $((round % 2)) -eq 1 ]; then
    cp_small+=("$(time_cp "$work/src/small/"* "$work/dest/cp/")")
    ours_small+=("$(time_ours "$work/dest/ours" "$work/src/small/"*)")
  else
    ours_small+=("$(time_ours "$work/dest/ours" "$work/src/small/"*)")
    cp_small+=("$(time_cp "$work/src/small/"* "$work/dest/cp/")")
  fi
done
rm -rf "$work/dest"
report() {
  awk -v name="$1" -v cp="$2" -v ours="$3" \
    'BEGIN{printf "%-24s cp -p %7.3f s   ours %7.3f s   ratio %.2f\n", name, cp, ours, ours / cp}'
}
report "1 GiB file" "$(best "${cp_big[@]}")" "$(best "${ours_big[@]}")"
report "10,000 files of 20 KiB" "$(best "${cp_small[@]}")" "$(best "${ours_small[@]}")"

QT_QPA_PLATFORM=offscreen "$bench" bookkeeping 1000000 10000 "$work/book" \
  2> >(grep -v "plugin does not support" >&2)
