#!/usr/bin/env python3
"""Search-engine benchmark: tandrel-cli against find and grep on the same tree, same run.

Usage:
  bench/search_bench.py [--tree DIR] [--media DIR] [--cli PATH] [--runs N] [--parts LIST]

Builds the trees with ../shared/bench/make_tree.py when they are missing (1M-file tree and the
media set), builds tandrel-cli in Release (build/), warms the cache, and prints the median wall
time of N runs of each command and the ratios:
  name search, 1 % hits           tandrel-cli / find -type f              goal <= 1.10
  every name a hit (stat+format)  tandrel-cli / find -printf '%C@ %T@ %s %p\\n'   goal <= 1.20
  content refinement              MB/s of tandrel-cli --list --content   goal >= 400, beside grep -ril
  Office bombs                    seconds of tandrel-cli content on two small .pptx that
                                  decompress to gigabytes: 200 entries overlapping one 64 MB
                                  deflate stream, and 80 honest entries of 8 MiB each (read up
                                  to the 512 MiB budget)
--parts picks some of: names, content, bomb (default: all).
"""
import argparse
import os
import resource
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKE_TREE = os.path.join(ROOT, "..", "shared", "bench", "make_tree.py")


def timed(cmd, stdin=None):
    """Wall seconds and CPU seconds (user + system, all threads) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=stdin, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def medians_of(cmd, runs):
    """Median wall and CPU seconds of `runs` runs after a warm-up."""
    timed(cmd)
    results = [timed(cmd) for _ in range(runs)]
    return (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results))


def median_of(cmd, runs):
    return medians_of(cmd, runs)[0]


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


def deflated_zeros(mib):
    """Raw deflate stream of `mib` MiB of zeros, its CRC-32 and its size."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = bytes(1 << 20)
    stream = b"".join(packer.compress(block) for _ in range(mib)) + packer.flush()
    crc = 0
    for _ in range(mib):
        crc = zlib.crc32(block, crc)
    return stream, crc, mib << 20


def zip_of(entries):
    """ZIP bytes from (name, stream, crc, size, local_offset or None) entries; an entry whose
    local offset is given reuses that local header instead of writing its own."""
    body, directory = b"", b""
    for name, stream, crc, size, offset in entries:
        name = name.encode()
        if offset is None:
            offset = len(body)
            body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(stream),
                                size, len(name), 0) + name + stream
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc,
                                 len(stream), size, len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory),
                      len(body), 0)
    return body + directory + end


def office_bombs(folder):
    stream, crc, size = deflated_zeros(64)
    overlapping = zip_of([("ppt/slides/slide1.xml", stream, crc, size, None)] +
                         [("ppt/slides/slide%d.xml" % i, stream, crc, size, 0) for i in range(2, 201)])
    stream, crc, size = deflated_zeros(8)
    honest = zip_of([("ppt/slides/slide%d.xml" % i, stream, crc, size, None) for i in range(1, 81)])
    paths = []
    for name, data in (("overlapping.pptx", overlapping), ("honest.pptx", honest)):
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        paths.append(path)
    return paths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree", default="/tmp/bench-corpus/tree1m")
    parser.add_argument("--media", default="/tmp/bench-corpus/media")
    parser.add_argument("--cli")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--parts", default="names,content,bomb")
    args = parser.parse_args()
    parts = set(args.parts.split(","))

    subprocess.run([os.path.join(ROOT, "scripts", "deps"), "--bench"], check=True)
    cli = ensure_cli(args.cli)
    runs = args.runs
    if "names" in parts:
        names_bench(cli, args.tree, runs)
    if "content" in parts:
        content_bench(cli, args.media, runs)
    if "bomb" in parts:
        bomb_bench(cli, runs)
    return 0


def names_bench(cli, tree, runs):
    ensure_tree(tree, media=False)
    find_plain = median_of(["find", tree, "-type", "f"], runs)
    name_search = median_of([cli, "search", "--folder", tree, "--keyword", "invoice"], runs)
    print(f"name search (1% hits):   tandrel-cli {name_search:.3f} s  find {find_plain:.3f} s  "
          f"ratio {name_search / find_plain:.2f}  (goal <= 1.10)")

    find_printf = median_of(["find", tree, "-type", "f", "-printf", "%C@ %T@ %s %p\n"], runs)
    every_hit = median_of([cli, "search", "--folder", tree], runs)
    print(f"every name a hit:        tandrel-cli {every_hit:.3f} s  find -printf {find_printf:.3f} s  "
          f"ratio {every_hit / find_printf:.2f}  (goal <= 1.20)")


def content_bench(cli, media, runs):
    ensure_tree(media, media=True)
    files = text_files(media)
    total_mb = sum(os.path.getsize(f) for f in files) / 1e6
    list_file = os.path.join("/tmp", "tandrel-bench-list.txt")
    with open(list_file, "w", encoding="utf-8", errors="surrogateescape") as out:
        out.write("\n".join(files) + "\n")
    content, content_cpu = medians_of(
        [cli, "search", "--list", list_file, "--content", "zzqx-not-there"], runs)
    grep, grep_cpu = medians_of(["grep", "-ril", "zzqx-not-there"] + files, runs)
    print(f"content refinement:      {len(files)} files, {total_mb:.1f} MB  tandrel-cli "
          f"{total_mb / content:.0f} MB/s  grep -ril {total_mb / grep:.0f} MB/s  (goal >= 400 MB/s)")
    print(f"  CPU seconds (all threads): tandrel-cli {content_cpu:.3f}  grep -ril {grep_cpu:.3f}; "
          f"load average {os.getloadavg()[0]:.1f}")


def bomb_bench(cli, runs):
    with tempfile.TemporaryDirectory(prefix="tandrel-bomb-") as folder:
        overlapping, honest = office_bombs(folder)
        for label, path in (("overlapping 200 x 64 MB", overlapping),
                            ("honest 80 x 8 MiB", honest)):
            seconds = median_of([cli, "content", path, "zzqx"], runs)
            print(f"office bomb {label}: {os.path.getsize(path) // 1024} KB  "
                  f"tandrel-cli content {seconds:.3f} s")


if __name__ == "__main__":
    sys.exit(main())
