#!/usr/bin/env bash
# Gallery figures for galleries of 30,000 and 300,000 files: time to the first painted grid, the
# longest main-thread stall while the tiles load and the user scrolls (goal <= 50 ms), resident
# memory grown while open and what stays after closing (goals <= 300 MB and <= 200 MB), and the
# second opening of the same files through the desktop's shared thumbnail cache against the
# first (goal >= 5 x the thumbnails per second). Then the thumbnails per second of the gallery's
# 4-worker pool beside vipsthumbnail run 4 at a time on the same JPEGs (Debian libvips-tools).
# Usage: bench/gallery_bench.sh [MEDIA_ROOT]   (default /tmp/tandrel-bench-media)
#   GALLERY_SIZES="30000 300000"  the gallery sizes
#   GALLERY_SECONDS=90            a gallery larger than 30,000 files is watched this long (its
#                                 full load would take most of an hour on two cores)
# The JPEGs are those of ../shared/bench/make_tree.py --media (4000x3000 and 800x600), made as
# bench/thumb_bench.sh makes them; the galleries hold hard links to the 800x600 ones. The shared
# thumbnail cache is a fresh folder of the run ($XDG_CACHE_HOME), never the user's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
media="${1:-/tmp/tandrel-bench-media}"
sizes="${GALLERY_SIZES:-30000 300000}"
seconds_big="${GALLERY_SECONDS:-90}"
box=120
build="$root/build-bench"

"$root/scripts/deps" --bench
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail missing: apt-get install libvips-tools" >&2; exit 2; }

make_tree="$root/../shared/bench/make_tree.py"
if [ ! -d "$media/jpeg_large" ] || [ ! -d "$media/jpeg_small" ]; then
  if /usr/bin/python3 -c 'import PIL' 2>/dev/null && [ -f "$make_tree" ]; then
    /usr/bin/python3 "$make_tree" --media --root "$media" --jpeg-large "${LARGE_COUNT:-40}" \
      --jpeg-small "${SMALL_COUNT:-200}" --png 0 --pdf 0 --mp4 0 --docx 0 --text-mb 0
  else
    # thumb_bench.sh makes the same JPEGs with vips; its own table is not wanted here.
    "$root/bench/thumb_bench.sh" "$media" >/dev/null
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel-gallery-bench >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t small < <(find "$media/jpeg_small" -name '*.jpg' | sort)
mkdir -p "$work/tree"
files=0
for n in $sizes; do [ "$n" -gt "$files" ] && files=$n; done
# Hard links (copies across file systems), made in one process rather than one per file.
/usr/bin/python3 - "$work/tree" "$files" "${small[@]}" <<'PY'
import os, shutil, sys
tree, count, sources = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
for i in range(count):
    source, target = sources[i % len(sources)], os.path.join(tree, "IMG_%06d.jpg" % i)
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)
PY
find "$work/tree" -name '*.jpg' | sort > "$work/list"
cat "${small[@]}" >/dev/null

rate_of() { sed -n 's/^thumbnails arrived .* = \([0-9.]*\) \/s.*/\1/p' "$1"; }
for n in $sizes; do
  head -n "$n" "$work/list" > "$work/list-$n"
  limit=0
  [ "$n" -gt 30000 ] && limit="$seconds_big"
  rm -rf "$work/xdg-cache"
  mkdir -p "$work/xdg-cache"
  for pass in first second; do
    state="empty"
    [ "$pass" = second ] && state="filled by the first"
    echo "== grid: $n files of 800x600 JPEG, tiles of $box, $pass opening (shared cache $state)"
    [ "$limit" != 0 ] && echo "   (watched for $limit s)"
    XDG_CACHE_HOME="$work/xdg-cache" GALLERY_BENCH_CLOSE=1 \
      "$build/tandrel-gallery-bench" grid "$work/list-$n" "$limit" | tee "$work/grid-$n-$pass"
  done
  awk -v a="$(rate_of "$work/grid-$n-first")" -v b="$(rate_of "$work/grid-$n-second")" \
    'BEGIN {printf "== second opening of %s files: %.1f x the thumbnails per second of the first (goal >= 5)\n", "'"$n"'", b / a}'
  [ "$limit" != 0 ] && echo "   (a watched gallery: only what the first opening made in $limit s is in the cache)"
  rm -rf "$work/xdg-cache"
done

echo "== pool: thumbnails per second, box $box, 4 at a time"
export VIPS_CONCURRENCY=1
printf '%-12s %7s %12s %12s %7s\n' set images tandrel/s vips/s ratio
for set in jpeg_large jpeg_small; do
  mapfile -t jpegs < <(find "$media/$set" -name '*.jpg' | sort)
  cat "${jpegs[@]}" >/dev/null
  # A fresh shared cache: the pool makes every thumbnail (and writes it there).
  rm -rf "$work/xdg-pool"
  ours=$(XDG_CACHE_HOME="$work/xdg-pool" "$build/tandrel-gallery-bench" pool "$box" "${jpegs[@]}" | cut -d' ' -f1)
  mkdir -p "$work/vips"
  vipsthumbnail --size "${box}x${box}" -o "$work/vips/%s.v" "${jpegs[0]}"
  t0=$(date +%s%N)
  # Four processes, a quarter of the files each: no process start per file.
  printf '%s\0' "${jpegs[@]}" | xargs -0 -P 4 -n $(((${#jpegs[@]} + 3) / 4)) vipsthumbnail --size "${box}x${box}" -o "$work/vips/%s.v"
  t1=$(date +%s%N)
  vips_rate=$(awk -v d=$((t1 - t0)) -v n=${#jpegs[@]} 'BEGIN {printf "%.1f", n / (d / 1e9)}')
  ratio=$(awk -v a="$ours" -v b="$vips_rate" 'BEGIN {printf "%.2f", a / b}')
  printf '%-12s %7s %12s %12s %7s\n' "$set" "${#jpegs[@]}" "$ours" "$vips_rate" "$ratio"
done
