#!/usr/bin/env bash
# Fingerprinting speed and memory of the similar-picture check, beside vipsthumbnail and
# findimagedupes. Makes DISTINCT pictures (half 1024x1024 PNG, half 800x600 JPEG) and N hard
# links to them (the decoding is what is measured; each link is its own path, decoded again),
# then times, each once:
#   1. tandrel-cli dupes --similar with an empty cache (no fingerprints, no desktop thumbnails);
#   2. vipsthumbnail -s 32 on the same files, 4 processes at a time (xargs -P4);
#   3. tandrel-cli again with the desktop's thumbnail cache warm (a valid 128 px thumbnail for
#      every path, written here) and its own fingerprint cache emptied;
#   4. findimagedupes -R on the first PEER_N of the links (it is slow; 0 leaves it out);
#   5. peak memory (GNU time) of run 1 at N/2 and N links: the slope is the memory per picture.
# Prints Markdown tables.
#   bench/similar_speed.sh [N=5000] [DISTINCT=300] [PEER_N=N]
# Environment: CLI (default build-release/tandrel-cli), WORK (default /tmp/similar-speed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
N=${1:-5000}
DISTINCT=${2:-300}
PEER_N=${3:-$N}
CLI=${CLI:-$here/../build-release/tandrel-cli}
WORK=${WORK:-/tmp/similar-speed}
export QT_QPA_PLATFORM=offscreen

rm -rf "$WORK"
mkdir -p "$WORK/distinct" "$WORK/links" "$WORK/vips-out"
/usr/bin/python3 - "$WORK/distinct" "$DISTINCT" <<'EOF'
import random, sys
from PIL import Image, ImageDraw
out, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    r = random.Random(i)
    w, h = (1024, 1024) if i % 2 == 0 else (800, 600)
    small = Image.new("RGB", (4, 3))
    small.putdata([(r.randrange(256), r.randrange(256), r.randrange(256)) for _ in range(12)])
    img = small.resize((w, h), Image.BICUBIC)
    draw = ImageDraw.Draw(img)
    for _ in range(30):
        x, y = r.randrange(w), r.randrange(h)
        draw.ellipse((x, y, x + r.randrange(20, w // 3), y + r.randrange(20, h // 3)),
                     fill=(r.randrange(256), r.randrange(256), r.randrange(256)))
    noise = Image.frombytes("RGB", (w // 4, h // 4), r.randbytes(w // 4 * h // 4 * 3)).resize((w, h))
    img = Image.blend(img, noise, 0.15)
    if i % 2 == 0:
        img.save("%s/p%04d.png" % (out, i), compress_level=6)
    else:
        img.save("%s/p%04d.jpg" % (out, i), quality=90)
EOF
mapfile -t distinct < <(ls "$WORK/distinct")
for ((i = 0; i < N; i++)); do
  name=${distinct[i % ${#distinct[@]}]}
  ln "$WORK/distinct/$name" "$WORK/links/$(printf %06d "$i")_$name"
done
ls -d "$WORK"/links/* > "$WORK/all.list"
head -n $((N / 2)) "$WORK/all.list" > "$WORK/half.list"
head -n "$PEER_N" "$WORK/all.list" > "$WORK/peer.list"

# wall user sys maxrss(KiB) of a command, its output to /dev/null
timed() { /usr/bin/time -f '%e %U %S %M' -o "$WORK/time" "$@" > /dev/null; cat "$WORK/time"; }
rate() { awk -v n="$1" -v w="$2" 'BEGIN { printf "%.0f", n / w }'; }

cache=$WORK/xdg
rm -rf "$cache"; mkdir -p "$cache"
read -r cold_wall cold_user cold_sys cold_rss < <(XDG_CACHE_HOME=$cache timed "$CLI" dupes --similar --list "$WORK/all.list")

read -r vips_wall vips_user vips_sys vips_rss < <(timed sh -c \
  "xargs -P4 -n 25 vipsthumbnail -s 32 -o '$WORK/vips-out/%s.png' < '$WORK/all.list'")

# Valid desktop thumbnails for every path (the freedesktop layout), then no fingerprints.
/usr/bin/python3 - "$WORK/all.list" "$cache/thumbnails/normal" <<'EOF'
import hashlib, os, sys, urllib.parse
from PIL import Image, PngImagePlugin
paths, folder = sys.argv[1], sys.argv[2]
os.makedirs(folder, mode=0o700, exist_ok=True)
os.chmod(os.path.dirname(folder), 0o700)
made = {}
for path in open(paths).read().splitlines():
    target = os.path.realpath(path)
    st = os.stat(path)
    key = os.stat(path).st_ino
    if key not in made:
        img = Image.open(path)
        img.thumbnail((128, 128))
        made[key] = img.convert("RGB")
    uri = "file://" + urllib.parse.quote(os.path.abspath(path))
    info = PngImagePlugin.PngInfo()
    info.add_text("Thumb::URI", uri)
    info.add_text("Thumb::MTime", str(int(st.st_mtime)))
    info.add_text("Thumb::Size", str(st.st_size))
    name = os.path.join(folder, hashlib.md5(uri.encode()).hexdigest() + ".png")
    made[key].save(name, pnginfo=info)
    os.chmod(name, 0o600)
EOF
rm -rf "$cache/tandrel"
read -r warm_wall warm_user warm_sys warm_rss < <(XDG_CACHE_HOME=$cache timed "$CLI" dupes --similar --list "$WORK/all.list")

rm -rf "$cache"; mkdir -p "$cache"
read -r half_wall half_user half_sys half_rss < <(XDG_CACHE_HOME=$cache timed "$CLI" dupes --similar --list "$WORK/half.list")

peer_wall=-
if [ "$PEER_N" -gt 0 ]; then
  rm -rf "$WORK/peer"; mkdir -p "$WORK/peer"
  while read -r path; do ln "$path" "$WORK/peer/"; done < "$WORK/peer.list"
  rm -rf "$cache"; mkdir -p "$cache"
  read -r own_wall own_user own_sys own_rss < <(XDG_CACHE_HOME=$cache timed "$CLI" dupes --similar "$WORK/peer")
  read -r peer_wall peer_user peer_sys peer_rss < <(timed findimagedupes -R "$WORK/peer")
fi

echo "$N pictures (hard links to $DISTINCT distinct: 1024x1024 PNG and 800x600 JPEG), $(nproc) processors"
echo
echo "| run | wall s | user s | sys s | max RSS MiB | pictures/s | vs vipsthumbnail -P4 |"
echo "|---|---|---|---|---|---|---|"
vips_rate=$(rate "$N" "$vips_wall")
row() {
  local r; r=$(rate "$N" "$2")
  printf '| %s | %s | %s | %s | %.1f | %s | %s |\n' "$1" "$2" "$3" "$4" "$(awk -v k="$5" 'BEGIN{print k/1024}')" "$r" \
    "$(awk -v a="$r" -v b="$vips_rate" 'BEGIN { printf "%.2fx", a / b }')"
}
row "tandrel-cli dupes --similar, empty cache" "$cold_wall" "$cold_user" "$cold_sys" "$cold_rss"
row "vipsthumbnail -s 32, xargs -P4" "$vips_wall" "$vips_user" "$vips_sys" "$vips_rss"
row "tandrel-cli dupes --similar, warm desktop thumbnails" "$warm_wall" "$warm_user" "$warm_sys" "$warm_rss"
if [ "$PEER_N" -gt 0 ]; then
  echo
  echo "| $PEER_N pictures | wall s | user s | sys s | wall vs findimagedupes |"
  echo "|---|---|---|---|---|"
  echo "| tandrel-cli dupes --similar, empty cache | $own_wall | $own_user | $own_sys | $(awk -v a="$own_wall" -v b="$peer_wall" 'BEGIN { printf "%.3fx", a / b }') |"
  echo "| findimagedupes -R | $peer_wall | $peer_user | $peer_sys | 1x |"
fi
echo
echo "| pictures | max RSS KiB |"
echo "|---|---|"
echo "| $((N / 2)) | $half_rss |"
echo "| $N | $cold_rss |"
echo "slope: $(awk -v a="$half_rss" -v b="$cold_rss" -v n="$N" 'BEGIN { printf "%.0f", (b - a) * 1024 / (n - n / 2) }') bytes per picture"
