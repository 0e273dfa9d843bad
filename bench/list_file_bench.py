#!/usr/bin/env python3
"""List files of 1,000,000 hits: Tandrel's save and load against Python's csv module doing the same
work on the same lists in the same run (goal: each at least 3x faster), and how long the result
window of the loaded list takes to open. Both sides are timed in wall time and in CPU time; on a
busy machine the wall time mostly measures the other processes, so the goal is judged on CPU time.

Usage: bench/list_file_bench.py [HITS]   (builds bench/list_file_bench.cpp in Release first;
BUILD_DIR overrides build-bench)
"""
import csv
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build-bench"))
GOAL = 3.0


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DTANDREL_BENCH=ON", "-DTANDREL_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "list_file_bench"], check=True,
                   stdout=subprocess.DEVNULL)


def read_dump(path):
    with open(path, "rb") as f:
        return [t.decode("utf-8") for t in f.read().split(b"\0")[:-1]]


def python_save(path, targets, matched, infos):
    """What SAVE TXT does, with the csv module."""
    first = {}
    for i, p in enumerate(matched):
        first.setdefault(p, i)
    with open(path, "w", encoding="utf-8-sig", newline="") as f:
        writer = csv.writer(f, lineterminator="\r\n")
        for target in targets:
            ctime, mtime, size = "N/A", "N/A", "0.00"
            i = first.get(target)
            if i is not None and i < len(infos):
                try:
                    row = next(csv.reader([infos[i]]), [])
                    if row:
                        ctime, mtime, size = row[:3]
                except csv.Error:
                    pass
            writer.writerow([target, ctime, mtime, size])


def python_load(path):
    """What LOAD TXT does, with the csv module."""
    paths, infos, seen = [], [], set()
    with open(path, encoding="utf-8-sig", newline="") as f:
        for row in csv.reader(f):
            if not row:
                continue
            if len(row) == 1:
                p = row[0].strip()
                info = "N/A,N/A,0.00," + p
            elif len(row) < 4:
                raise ValueError("record of %d fields" % len(row))
            else:
                p = row[0]
                info = ",".join((row[1], row[2], row[3], p))
            if not p or p in seen:
                continue
            seen.add(p)
            paths.append(p)
            infos.append(info)
    return paths, infos


def best_of(runs, fn):
    """Best wall and best CPU milliseconds of `runs` calls."""
    wall, cpu = None, None
    for _ in range(runs):
        start, cpu_start = time.perf_counter(), time.process_time()
        fn()
        w = (time.perf_counter() - start) * 1000
        c = (time.process_time() - cpu_start) * 1000
        wall = w if wall is None else min(wall, w)
        cpu = c if cpu is None else min(cpu, c)
    return wall, cpu


def main():
    hits = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
    build()
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        out = subprocess.run([os.path.join(BUILD, "list_file_bench"), str(hits), work], check=True,
                             env=env, capture_output=True, text=True).stdout
        ours = dict(line.split() for line in out.splitlines())
        files = read_dump(os.path.join(work, "files.bin"))
        infos = read_dump(os.path.join(work, "infos.bin"))
        py_file = os.path.join(work, "python-list.txt")
        py_save = best_of(3, lambda: python_save(py_file, files, files, infos))
        with open(py_file, "rb") as a, open(os.path.join(work, "tandrel-list-bench.txt"), "rb") as b:
            same = a.read() == b.read()
        py_load = best_of(3, lambda: python_load(py_file))

    print("list file of %s hits (best of 3)" % f"{hits:,}")
    print(f"  {'':14}{'tandrel ms':>12}{'python csv ms':>15}{'speed-up':>10}")
    for name, python in (("save", py_save), ("load", py_load)):
        wall, cpu = float(ours[name + "_ms"]), float(ours[name + "_cpu_ms"])
        print(f"  {name + ' wall':14}{wall:12.1f}{python[0]:15.1f}{python[0] / wall:9.1f}x")
        ratio = python[1] / cpu
        verdict = "ok" if ratio >= GOAL else "MISSED"
        print(f"  {name + ' CPU':14}{cpu:12.1f}{python[1]:15.1f}{ratio:9.1f}x   goal >= {GOAL:.0f}x: {verdict}")
    print("  window of the loaded list opens in %.1f ms" % float(ours["window_open_ms"]))
    print("  files written byte for byte alike: %s" % ("yes" if same else "NO"))


if __name__ == "__main__":
    main()
