#!/usr/bin/env bash
# Fuzzes the list-file reader (and its write-back) with libFuzzer for a while.
# Usage: fuzz/list_file_fuzz.sh [SECONDS]   (default 60; needs clang)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${BUILD_DIR:-$root/build-fuzz}"
mkdir -p "$out/corpus"
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -I"$root/src" \
  $(pkg-config --cflags Qt6Core) \
  "$root/fuzz/list_file_fuzz.cpp" "$root/src/results/list_file.cpp" \
  "$root/src/results/list_file_csv.cpp" "$root/src/search/utf8_scan.cpp" \
  "$root/src/core/atomic_file.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/list_file_fuzz"
printf '\xEF\xBB\xBF"/a,b",c,m,s\r\n/x\n' >"$out/corpus/seed1"
printf '"a""b\r\nc",1,2,3,4\r  /bare  \n\n' >"$out/corpus/seed2"
"$out/list_file_fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/corpus"
