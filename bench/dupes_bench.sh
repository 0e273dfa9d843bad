#!/usr/bin/env bash
# The duplicate check (`tandrel-cli dupes`) side by side with rmlint, fdupes and jdupes on one
# deterministic set (bench/make_dupes_set.py), warm page cache, medians of 3 runs each: wall
# time, processor time (user + system) and peak memory (GNU time), then the second run with the
# hash cache against the first, and whether our groups equal `fdupes -r`'s once hard links are
# counted as one file.
# Goals: wall <= 1.0x rmlint and <= 0.5x fdupes; second run <= 0.1x the first; <= 200 bytes of
# memory per file.
# Usage: bench/dupes_bench.sh [WORK_FOLDER] [FILES] [MAX_KIB]
#   defaults: a fresh folder under /tmp, 100,000 files, 128 KiB largest (about 2.3 GB; the full
#   9.9 GB set is MAX_KIB=700). BUILD_DIR overrides build-bench; DUPES_SET names a set made
#   before by make_dupes_set.py, which is then used as it is and kept.
# Needs: rmlint fdupes jdupes time (scripts/deps --bench).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
files="${2:-100000}"
max_kib="${3:-128}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF >/dev/null
cmake --build "$build" --target tandrel-cli >/dev/null
cli="$build/tandrel-cli"
for tool in rmlint fdupes jdupes /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps --bench)" >&2; exit 2; }
done

if [ -n "${1:-}" ]; then
  mkdir -p "$1"
  work="$(mktemp -d "$1/tandrel-dupes-bench.XXXXXX")"
else
  work="$(mktemp -d /tmp/tandrel-dupes-bench.XXXXXX)"
fi
trap 'rm -rf "$work"' EXIT
set_root="${DUPES_SET:-$work/set}"
if [ -z "${DUPES_SET:-}" ]; then
  echo "making $files files (largest $max_kib KiB) in $set_root ..."
  python3 "$root/bench/make_dupes_set.py" --root "$set_root" --files "$files" --max-kib "$max_kib"
fi
du -sh "$set_root"
# Warm the page cache: every tool then reads from memory.
find "$set_root" -type f -print0 | xargs -0 cat >/dev/null

# measure NAME COMMAND...: three runs; each prints "wall user+sys maxrss_kib" to $work/NAME.runs.
measure() {
  local name="$1"; shift
  : > "$work/$name.runs"
  for run in 1 2 3; do
    [ -n "${BEFORE_EACH:-}" ] && eval "$BEFORE_EACH"
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.out" "$@" > "$work/$name.out" 2> "$work/$name.err" || true
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time.out" >> "$work/$name.runs"
  done
}
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
column_median() { awk -v c="$2" '{ print $c }' "$work/$1.runs" | median; }

export XDG_CACHE_HOME="$work/cache"
BEFORE_EACH='rm -rf "$work/cache"' measure tandrel_first "$cli" dupes "$set_root"
# The cache from one more run, then three runs that find it.
"$cli" dupes "$set_root" > /dev/null
measure tandrel_cached "$cli" dupes "$set_root"
measure rmlint rmlint -T df -o fdupes "$set_root"
measure fdupes fdupes -r -n "$set_root"
measure jdupes jdupes -r "$set_root"
mkdir -p "$work/tiny"; echo a > "$work/tiny/a"; echo a > "$work/tiny/b"
# The base for memory per file: the same program on two files, with an empty cache of its own.
XDG_CACHE_HOME="$work/tiny-cache" measure tandrel_tiny "$cli" dupes "$work/tiny"

listed=$(find "$set_root" -type f | wc -l)
echo
echo "files: $listed   (medians of 3; wall and processor time in s, peak memory in MiB)"
printf '%-22s %8s %8s %9s %8s\n' tool wall cpu "peak MiB" "x rmlint"
rm_wall=$(column_median rmlint 1)
for name in tandrel_first tandrel_cached rmlint fdupes jdupes; do
  wall=$(column_median "$name" 1); cpu=$(column_median "$name" 2); rss=$(column_median "$name" 3)
  printf '%-22s %8s %8s %9.1f %8.2f\n' "$name" "$wall" "$cpu" "$(echo "$rss / 1024" | bc -l)" \
    "$(echo "$wall / $rm_wall" | bc -l)"
done
first=$(column_median tandrel_first 1); cached=$(column_median tandrel_cached 1)
fd_wall=$(column_median fdupes 1)
rss=$(column_median tandrel_first 3); tiny=$(column_median tandrel_tiny 3)
echo "tandrel / fdupes wall: $(echo "$first / $fd_wall" | bc -l | cut -c1-5)"
echo "second run with cache / first: $(echo "$cached / $first" | bc -l | cut -c1-5)"
echo "memory per file: $(echo "$rss * 1024 / $listed" | bc) bytes (peak), $(echo "($rss - $tiny) * 1024 / $listed" | bc) bytes above the program's own $(echo "$tiny / 1024" | bc) MiB"

# The groups as sets of stored files (device:inode), so that a hard link counts once.
python3 - "$work/tandrel_first.out" "$work/fdupes.out" <<'PY'
import os, sys
def groups(path):
    text = open(path, "rb").read().decode("utf-8", "surrogateescape")
    found = set()
    for block in text.split("\n\n"):
        inodes = set()
        for line in block.splitlines():
            if line:
                st = os.lstat(line)
                inodes.add((st.st_dev, st.st_ino))
        if len(inodes) >= 2:
            found.add(frozenset(inodes))
    return found
ours, theirs = groups(sys.argv[1]), groups(sys.argv[2])
print(f"groups: ours {len(ours)}, fdupes -r {len(theirs)}, equal: {'yes' if ours == theirs else 'NO'}")
if ours != theirs:
    print(f"  only ours: {len(ours - theirs)}, only fdupes: {len(theirs - ours)}")
    sys.exit(1)
PY
