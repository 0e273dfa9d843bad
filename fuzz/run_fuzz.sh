#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for a while (default 60 s), starting from its checked-in
# corpus. New inputs go to build-fuzz/corpus/TARGET, never into fuzz/corpus; copy a file there
# by hand when it shows something worth replaying in every test run.
# Usage: fuzz/run_fuzz.sh TARGET [SECONDS]   e.g. fuzz/run_fuzz.sh list_file_fuzz 300
# Needs clang and its libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:?usage: fuzz/run_fuzz.sh TARGET [SECONDS]}"
seconds="${2:-60}"
out="${BUILD_DIR:-$root/build-fuzz}"
if [ ! -f "$out/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTANDREL_FUZZ=ON -DTANDREL_TESTS=OFF
fi
cmake --build "$out" --target "$target" -- -j2
mkdir -p "$out/corpus/$target"
"$out/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  "$out/corpus/$target" "$root/fuzz/corpus/$target"
