#!/usr/bin/env python3
"""Folder-search walker benchmark: tandrel-cli search beside find, fd and bfs, same run.

Usage:
  bench/walker_bench.py [--cli PATH] [--tree DIR] [--slow-tree DIR] [--runs N]
                        [--parts warm,slow,cold,threads]

Parts (default warm,slow):
  warm     1M-file tree of ../shared/bench/make_tree.py, warm cache, name search with 1 % hits
           ("invoice"): tandrel-cli / find -type f, goal <= 0.5; fd and bfs beside it.
  slow     the same search through bench/slow_mirror.py (FUSE, 2 ms on every folder listing and
           lookup) of a tree of about 4,000 folders and 50,000 files, mounted afresh for every
           run: goals tandrel-cli <= 0.25 x find and <= 1.2 x fdfind -j16.
  cold     the 1M tree after dropping the page, dentry and inode caches before every run
           (root only; for information).
  threads  tandrel-cli with TANDREL_WALKER_THREADS = 1, 2, 4, 8, 16, 32 on the warm and slow
           trees, to choose the pool size.
Commands of one part run interleaved (A B C D, A B C D, ...) so that load from elsewhere on the
machine hits them alike; each figure is the median of --runs runs after one warm-up round.
The slow mirror needs Debian's python3-pyfuse3 and fuse3 (scripts/deps --bench) and root.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKE_TREE = os.path.join(ROOT, "..", "shared", "bench", "make_tree.py")
MIRROR = os.path.join(ROOT, "bench", "slow_mirror.py")


def run_once(cmd, env=None):
    """Wall seconds and CPU seconds (user + system, all threads) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def interleaved(commands, runs, before_each=None, warm_up=True):
    """commands: list of (label, argv, env). Returns {label: (median wall, median CPU seconds)}."""
    times = {label: [] for label, _, _ in commands}
    for round_index in range(runs + (1 if warm_up else 0)):
        for label, argv, env in commands:
            if before_each:
                before_each()
            seconds = run_once(argv, env)
            if round_index > 0 or not warm_up:
                times[label].append(seconds)
    return {label: (statistics.median(v[0] for v in values), statistics.median(v[1] for v in values))
            for label, values in times.items()}


def environment(**overrides):
    env = dict(os.environ)
    env.pop("TANDREL_WALKER", None)
    env.pop("TANDREL_WALKER_THREADS", None)
    env.update({k: str(v) for k, v in overrides.items()})
    return env


def search_commands(cli, folder):
    return [
        ("tandrel-cli search (walker)", [cli, "search", "--folder", folder, "--keyword", "invoice"], environment()),
        ("find -type f", ["find", folder, "-type", "f"], None),
        ("fdfind -u -t f", ["fdfind", "-u", "-t", "f", ".", folder], None),
        ("fdfind -j16 -u -t f", ["fdfind", "-j16", "-u", "-t", "f", ".", folder], None),
        ("bfs -type f", ["bfs", folder, "-type", "f"], None),
        ("tandrel-cli search (TANDREL_WALKER=find)",
         [cli, "search", "--folder", folder, "--keyword", "invoice"], environment(TANDREL_WALKER="find")),
    ]


def report(title, medians, base="find -type f", goals=()):
    # On a loaded machine the CPU time (user + system of all threads) says more than the wall
    # time about the work each tool does; both are printed.
    print("\n" + title)
    print("  %-42s %8s   %10s   %6s   %10s" % ("", "wall", "", "CPU", ""))
    for label, (wall, cpu) in medians.items():
        print("  %-42s %8.3f s %5.2f x find   %6.2f s %5.2f x find" %
              (label, wall, wall / medians[base][0], cpu, cpu / medians[base][1]))
    for label, other, goal in goals:
        ratio = medians[label][0] / medians[other][0]
        print("  goal %s / %s = %.2f (<= %.2f): %s" % (label, other, ratio, goal, "met" if ratio <= goal else "MISSED"))
    sys.stdout.flush()


class Mirror:
    """The slow FUSE mirror of `source` at `mountpoint`, mounted afresh by remount()."""

    def __init__(self, source, mountpoint):
        self.source, self.mountpoint, self.process = source, mountpoint, None
        os.makedirs(mountpoint, exist_ok=True)

    def unmount(self):
        if self.process:
            subprocess.run(["fusermount3", "-u", self.mountpoint], check=False)
            self.process.wait(timeout=30)
            self.process = None

    def remount(self):
        self.unmount()
        self.process = subprocess.Popen(["/usr/bin/python3", MIRROR, self.source, self.mountpoint])
        for _ in range(200):
            if os.path.ismount(self.mountpoint):
                return
            time.sleep(0.05)
        raise RuntimeError("slow mirror did not mount")


def ensure_tree(path, *extra):
    if os.path.isdir(path):
        return
    print("building", path, "...", flush=True)
    subprocess.run(["/usr/bin/python3", MAKE_TREE, "--root", path, *extra], check=True)


def drop_caches():
    subprocess.run(["sync"], check=False)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(ROOT, "build-release", "tandrel-cli"))
    parser.add_argument("--tree", default="/tmp/walker-bench/tree1m")
    parser.add_argument("--slow-tree", default="/tmp/walker-bench/tree50k")
    parser.add_argument("--mountpoint", default="/tmp/walker-bench/mnt")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--parts", default="warm,slow")
    parser.add_argument("--cold-runs", type=int, default=1)
    args = parser.parse_args()
    parts = set(args.parts.split(","))
    cli = os.path.abspath(args.cli)

    if parts & {"warm", "cold", "threads"}:
        ensure_tree(args.tree)
    if parts & {"slow", "threads"}:
        ensure_tree(args.slow_tree, "--files", "50000", "--files-per-dir", "12")
    print("cores:", os.cpu_count(), " load:", os.getloadavg())

    if "warm" in parts:
        subprocess.run(["find", args.tree, "-type", "f"], stdout=subprocess.DEVNULL, check=False)
        medians = interleaved(search_commands(cli, args.tree), args.runs)
        report("Warm 1M-file tree, name search with 1 %% hits (medians of %d)" % args.runs, medians,
               goals=[("tandrel-cli search (walker)", "find -type f", 0.5)])

    if "slow" in parts:
        mirror = Mirror(args.slow_tree, args.mountpoint)
        try:
            commands = [c for c in search_commands(cli, args.mountpoint)]
            medians = interleaved(commands, max(1, args.runs // 2), before_each=mirror.remount, warm_up=False)
        finally:
            mirror.unmount()
        report("Slow mount (FUSE mirror, 2 ms per listing and lookup), %s" % args.slow_tree, medians,
               goals=[("tandrel-cli search (walker)", "find -type f", 0.25),
                      ("tandrel-cli search (walker)", "fdfind -j16 -u -t f", 1.2)])

    if "cold" in parts:
        medians = interleaved(search_commands(cli, args.tree), args.cold_runs, before_each=drop_caches,
                              warm_up=False)
        report("Cold cache (caches dropped before each run), 1M-file tree", medians)

    if "threads" in parts:
        counts = [1, 2, 4, 8, 16, 32]
        commands = [("threads %2d" % n, [cli, "search", "--folder", args.tree, "--keyword", "invoice"],
                     environment(TANDREL_WALKER_THREADS=n)) for n in counts]
        commands.append(("find -type f", ["find", args.tree, "-type", "f"], None))
        report("Pool size, warm 1M-file tree", interleaved(commands, args.runs))
        mirror = Mirror(args.slow_tree, args.mountpoint)
        try:
            commands = [("threads %2d" % n, [cli, "search", "--folder", args.mountpoint, "--keyword", "invoice"],
                         environment(TANDREL_WALKER_THREADS=n)) for n in counts]
            commands.append(("find -type f", ["find", args.mountpoint, "-type", "f"], None))
            medians = interleaved(commands, max(1, args.runs // 2), before_each=mirror.remount, warm_up=False)
        finally:
            mirror.unmount()
        report("Pool size, slow mount", medians)


if __name__ == "__main__":
    main()
