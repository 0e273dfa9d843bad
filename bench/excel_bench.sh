#!/usr/bin/env bash
# Excel export: `tandrel-cli excel` against openpyxl writing the same text-only workbook
# (100,000 rows), and the thumbnail pass against vipsthumbnail run 2 at a time on the same large
# JPEGs (1,000 rows). Prints seconds and peak memory (maximum resident set, MB).
# Usage: bench/excel_bench.sh [MEDIA_ROOT]   (default /tmp/tandrel-bench-media)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
media="${1:-/tmp/tandrel-bench-media}"
rows="${ROWS:-100000}"
thumb_rows="${THUMB_ROWS:-1000}"
build="$root/build-bench"
"$root/scripts/deps" --bench

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel-cli >/dev/null
cli="$build/tandrel-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

measure() {  # label command...: prints "label seconds peakMB"
  local label="$1" t0 t1
  shift
  t0=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
  t1=$(date +%s%N)
  awk -v l="$label" -v d=$((t1 - t0)) -v k="$(tail -1 "$work/rss")" \
    'BEGIN {printf "%-34s %8.2f s %8.1f MB\n", l, d / 1e9, k / 1024}'
}

# Text only: real files so that both read a status per row.
mkdir -p "$work/files"
/usr/bin/python3 - "$work/files" "$rows" > "$work/list.txt" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    sub = os.path.join(folder, "d%03d" % (i % 500))
    os.makedirs(sub, exist_ok=True)
    path = os.path.join(sub, "写真 %06d #x.jpg" % i)
    open(path, "w").close()
    print(path)
PY
echo "text only, $rows rows"
ours=$(measure "tandrel-cli excel" "$cli" excel --list "$work/list.txt" "$work/ours.xlsx")
theirs=$(measure "openpyxl" /usr/bin/python3 "$root/bench/excel_openpyxl.py" "$work/list.txt" "$work/theirs.xlsx")
echo "$ours"; echo "$theirs"
awk -v a="$(echo "$ours" | awk '{print $(NF-3)}')" -v b="$(echo "$theirs" | awk '{print $(NF-3)}')" \
  'BEGIN {printf "speed-up over openpyxl: %.1fx\n", b / a}'

# Thumbnails of large JPEGs.
if [ ! -d "$media/jpeg_large" ]; then
  /usr/bin/python3 "$root/../shared/bench/make_tree.py" --media --root "$media" --jpeg-large 40 \
    --jpeg-small 0 --png 0 --pdf 0 --mp4 0 --docx 0 --text-mb 0
fi
mapfile -t large < <(find "$media/jpeg_large" -name '*.jpg' | sort)
: > "$work/thumbs.txt"
mkdir -p "$work/large"
for i in $(seq 0 $((thumb_rows - 1))); do
  # Distinct names (links to the same photos) so no cache of any kind can serve a repeat.
  src="${large[$((i % ${#large[@]}))]}"
  ln -s "$src" "$work/large/p$i.jpg"
  echo "$work/large/p$i.jpg" >> "$work/thumbs.txt"
done
cat "${large[@]}" >/dev/null
echo "thumbnails, $thumb_rows rows of $(identify -format '%wx%h' "${large[0]}" 2>/dev/null || echo large) JPEGs"
measure "tandrel-cli excel --thumbnails" "$cli" excel --thumbnails --list "$work/thumbs.txt" "$work/thumbs.xlsx"
mkdir -p "$work/vips"
export VIPS_CONCURRENCY=1
measure "vipsthumbnail x2 (same files)" xargs -a "$work/thumbs.txt" -P 2 -n 25 \
  vipsthumbnail --size 100x100 -o "$work/vips/%s.jpg"
ls -l "$work/thumbs.xlsx" | awk '{printf "workbook with pictures: %.1f MB\n", $5 / 1048576}'
