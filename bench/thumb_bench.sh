#!/usr/bin/env bash
# Thumbnail speed: milliseconds per JPEG for get_universal_thumbnail beside vipsthumbnail
# (Debian libvips-tools), one thread each, same files, same run. Goal: <= 1.0 x vipsthumbnail.
# Usage: bench/thumb_bench.sh [MEDIA_ROOT]   (default /tmp/tandrel-bench-media)
# The media set is the one of ../shared/bench/make_tree.py --media (4000x3000 and 800x600
# JPEGs). That script needs python3-pil; without it, similar JPEGs (smooth colour field plus
# noise, quality 90) are made with vips instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
media="${1:-/tmp/tandrel-bench-media}"
large_count="${LARGE_COUNT:-40}"
small_count="${SMALL_COUNT:-200}"
build="$root/build-bench"
make_tree="$root/../shared/bench/make_tree.py"

"$root/scripts/deps" --bench
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail missing: apt-get install libvips-tools" >&2; exit 2; }

make_with_vips() {  # folder width height count
  mkdir -p "$1"
  local tmp
  tmp="$(mktemp -d)"
  for i in $(seq 0 $(($4 - 1))); do
    vips xyz "$tmp/xy.v" "$2" "$3"
    vips linear "$tmp/xy.v" "$tmp/field.v" "0.05 0.07" "$((i * 7 % 255)) $((i * 13 % 255))" --uchar
    vips gaussnoise "$tmp/noise.v" "$2" "$3" --sigma 16 --mean 0
    vips bandjoin "$tmp/field.v $tmp/noise.v" "$tmp/rgbish.v"
    vips add "$tmp/rgbish.v" "$tmp/noise.v" "$tmp/sum.v"
    vips cast "$tmp/sum.v" "$tmp/rgb.v" uchar
    vips copy "$tmp/rgb.v" "$1/IMG_$(printf %04d "$i").jpg[Q=90]" --interpretation srgb
  done
  rm -rf "$tmp"
}

if [ ! -d "$media/jpeg_large" ] || [ ! -d "$media/jpeg_small" ]; then
  if /usr/bin/python3 -c 'import PIL' 2>/dev/null && [ -f "$make_tree" ]; then
    /usr/bin/python3 "$make_tree" --media --root "$media" --jpeg-large "$large_count" \
      --jpeg-small "$small_count" --png 0 --pdf 0 --mp4 0 --docx 0 --text-mb 0
  else
    echo "python3-pil not installed: making the JPEGs with vips" >&2
    make_with_vips "$media/jpeg_large" 4000 3000 "$large_count"
    make_with_vips "$media/jpeg_small" 800 600 "$small_count"
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel-thumb-bench >/dev/null

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export VIPS_CONCURRENCY=1
printf '%-12s %5s %8s %14s %14s %7s\n' set box images tandrel_ms vips_ms ratio
for set in jpeg_large jpeg_small; do
  mapfile -t files < <(find "$media/$set" -name '*.jpg' | sort)
  for box in 100 500; do
    # Page cache warm for both: one pass of each before timing.
    cat "${files[@]}" >/dev/null
    ours=$("$build/tandrel-thumb-bench" "$box" "${files[@]}" | cut -d' ' -f1)
    vipsthumbnail --size "${box}x${box}" -o "$out/%s.v" "${files[0]}"
    t0=$(date +%s%N)
    vipsthumbnail --size "${box}x${box}" -o "$out/%s.v" "${files[@]}"
    t1=$(date +%s%N)
    vips_ms=$(awk -v d=$((t1 - t0)) -v n=${#files[@]} 'BEGIN {printf "%.2f", d / 1e6 / n}')
    ratio=$(awk -v a="$ours" -v b="$vips_ms" 'BEGIN {printf "%.2f", a / b}')
    printf '%-12s %5s %8s %14s %14s %7s\n' "$set" "$box" "${#files[@]}" "$ours" "$vips_ms" "$ratio"
  done
done
