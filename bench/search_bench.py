#!/usr/bin/env python3
"""Search-engine benchmark: tandrel-cli against find and grep on the same tree, same run.

Usage:
  bench/search_bench.py [--tree DIR] [--media DIR] [--cli PATH] [--runs N]

Builds the trees with ../shared/bench/make_tree.py when they are missing (1M-file tree and the
media set), builds tandrel-cli in Release (build/), warms the cache, and prints the median wall
time of N runs of each command and the ratios:
  name search, 1 % hits           tandrel-cli / find -type f              goal <= 1.10
  every name a hit (stat+format)  tandrel-cli / find -printf '%C@ %T@ %s %p\\n'   goal <= 1.20
  content refinement              MB/s of tandrel-cli --list --content   goal >= 200, beside grep -ril
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKE_TREE = os.path.join(ROOT, "..", "shared", "bench", "make_tree.py")


def timed(cmd, stdin=None):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=stdin, check=False)
    return time.perf_counter() - start


def median_of(cmd, runs):
    timed(cmd)  # warm-up
    return statistics.median(timed(cmd) for _ in range(runs))


def ensure_tree(path, media):
    if os.path.isdir(path):
        return
    args = ["/usr/bin/python3", MAKE_TREE, "--root", path]
    if media:
        args.append("--media")
    print("building", path, "...", flush=True)
    subprocess.run(args, check=True)


def ensure_cli(cli):
    if cli:
        return cli
    build = os.path.join(ROOT, "build")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "tandrel-cli"], check=True)
    return os.path.join(build, "tandrel-cli")


def text_files(media):
    files = []
    for dirpath, _, names in os.walk(media):
        for name in names:
            if name.endswith(".txt") or name.endswith(".csv") or name.endswith(".log"):
                files.append(os.path.join(dirpath, name))
    return sorted(files)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree", default="/tmp/bench-corpus/tree1m")
    parser.add_argument("--media", default="/tmp/bench-corpus/media")
    parser.add_argument("--cli")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    subprocess.run([os.path.join(ROOT, "scripts", "deps"), "--bench"], check=True)
    ensure_tree(args.tree, media=False)
    cli = ensure_cli(args.cli)
    runs = args.runs

    find_plain = median_of(["find", args.tree, "-type", "f"], runs)
    name_search = median_of([cli, "search", "--folder", args.tree, "--keyword", "invoice"], runs)
    print(f"name search (1% hits):   tandrel-cli {name_search:.3f} s  find {find_plain:.3f} s  "
          f"ratio {name_search / find_plain:.2f}  (goal <= 1.10)")

    find_printf = median_of(["find", args.tree, "-type", "f", "-printf", "%C@ %T@ %s %p\n"], runs)
    every_hit = median_of([cli, "search", "--folder", args.tree], runs)
    print(f"every name a hit:        tandrel-cli {every_hit:.3f} s  find -printf {find_printf:.3f} s  "
          f"ratio {every_hit / find_printf:.2f}  (goal <= 1.20)")

    if os.path.isdir(args.media) or not os.path.exists(args.media):
        ensure_tree(args.media, media=True)
        files = text_files(args.media)
        total_mb = sum(os.path.getsize(f) for f in files) / 1e6
        list_file = os.path.join("/tmp", "tandrel-bench-list.txt")
        with open(list_file, "w", encoding="utf-8", errors="surrogateescape") as out:
            out.write("\n".join(files) + "\n")
        content = median_of([cli, "search", "--list", list_file, "--content", "zzqx-not-there"], runs)
        grep = median_of(["grep", "-ril", "zzqx-not-there"] + files, runs)
        print(f"content refinement:      {len(files)} files, {total_mb:.1f} MB  tandrel-cli "
              f"{total_mb / content:.0f} MB/s  grep -ril {total_mb / grep:.0f} MB/s  (goal >= 200 MB/s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
