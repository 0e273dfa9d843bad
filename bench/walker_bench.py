#!/usr/bin/env python3
"""Folder-search walker benchmark: tandrel-cli search beside find, fd and bfs, same run.

Usage:
  bench/walker_bench.py [--cli PATH] [--tree DIR] [--slow-tree DIR] [--runs N]
                        [--parts warm,slow,cold,threads,records]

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
  records  searches that start from the record of the walk before (a private XDG_CACHE_HOME), on the
           warm tree: the first search, writing the record (goal <= 0.55 x find); a repeated
           search with nothing changed (goal <= 0.10 x find, wall and CPU); a search after a
           new file in 1 % of the folders (goal <= 0.20 x find); the same repeated search on the
           slow FUSE mirror (an untrusted file system: it reads everything, as before); then the
           record's size on disk and the process's peak memory per entry (file or folder); then
           the command line's start-up alone, and the same walks inside one process
           (walker_records_probe, built in the Release tree), wall and CPU, with the record's
           write alone and the memory a loaded record holds.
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
    # The walk itself is measured with records off; the records part turns them on.
    env["TANDREL_FOLDER_RECORDS"] = "0"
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


def tree_counts(path):
    folders, files, name_bytes = 0, 0, 0
    for _, dirs, names in os.walk(path):
        folders += 1
        files += len(names)
        name_bytes += sum(len(os.fsencode(n)) for n in names) + sum(len(os.fsencode(d)) for d in dirs)
    return folders, files, name_bytes


def peak_memory_kib(cmd, env):
    """Peak resident memory of one run, from a fresh process (wait4's rusage)."""
    process = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, _, usage = os.wait4(process.pid, 0)
    return usage.ru_maxrss


def records_part(cli, tree, slow_tree, mountpoint, runs):
    import random
    import shutil
    import tempfile
    cache = tempfile.mkdtemp(prefix="walker-bench-cache-")
    records = os.path.join(cache, "tandrel", "folder-records")
    env = environment(XDG_CACHE_HOME=cache, TANDREL_FOLDER_RECORDS=1)
    search = [cli, "search", "--folder", tree, "--keyword", "invoice"]
    find = ("find -type f", ["find", tree, "-type", "f"], None)
    try:
        def forget():
            shutil.rmtree(records, ignore_errors=True)
        # Beside the same search with records off: the first search must not cost more (its record
        # is written after its results are out, but before the command ends, so it counts here).
        off = ("tandrel-cli, records off", search, environment(XDG_CACHE_HOME=cache, TANDREL_FOLDER_RECORDS=0))
        medians = interleaved([("tandrel-cli, first search writing its record", search, env), off, find], runs,
                              before_each=forget)
        report("First search of the warm tree, record written (medians of %d)" % runs, medians,
               goals=[("tandrel-cli, first search writing its record", "find -type f", 0.55)])

        subprocess.run(search, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
        time.sleep(2.5)  # every folder settled; the next search records them all as trusted
        subprocess.run(search, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
        repeated = ("tandrel-cli, repeated search, nothing changed", search, env)
        medians = interleaved([repeated, find], runs)
        report("Repeated search, nothing changed (medians of %d)" % runs, medians,
               goals=[("tandrel-cli, repeated search, nothing changed", "find -type f", 0.10)])
        cpu_ratio = medians[repeated[0]][1] / medians["find -type f"][1]
        print("  goal CPU %s / find = %.2f (<= 0.10): %s" % (repeated[0], cpu_ratio, "met" if cpu_ratio <= 0.10 else "MISSED"))

        folders = [root for root, _, _ in os.walk(tree)]
        chooser = random.Random(1)
        made = []

        def change_one_percent():
            # Removes the files made for the run before (another change of those folders) and
            # makes one in another 1 % of the folders.
            for path in made:
                os.unlink(path)
            made.clear()
            for folder in chooser.sample(folders, max(1, len(folders) // 100)):
                path = os.path.join(folder, "bench-new-file-%d" % chooser.randrange(1 << 30))
                open(path, "w").close()
                made.append(path)
        medians = interleaved([("tandrel-cli, 1 % of the folders changed", search, env), find], runs,
                              before_each=change_one_percent)
        for path in made:
            os.unlink(path)
        report("Search after 1 %% of the folders changed before each run (medians of %d)" % runs, medians,
               goals=[("tandrel-cli, 1 % of the folders changed", "find -type f", 0.20)])

        subprocess.run(search, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
        time.sleep(2.5)
        subprocess.run(search, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
        folder_count, file_count, name_bytes = tree_counts(tree)
        entries = folder_count + file_count
        disk = sum(os.path.getsize(os.path.join(records, n)) for n in os.listdir(records))
        with_record = peak_memory_kib(search, env)
        empty = tempfile.mkdtemp(prefix="walker-bench-empty-")
        bare = peak_memory_kib([cli, "search", "--folder", empty, "--keyword", "invoice"], env)
        os.rmdir(empty)
        print("\nRecord of %d folders and %d files (%d bytes of names)" % (folder_count, file_count, name_bytes))
        print("  on disk: %d bytes, %.1f bytes per entry (%.1f beyond its name)" %
              (disk, disk / entries, (disk - name_bytes) / entries))
        extra = (with_record - bare) * 1024
        print("  peak memory of a repeated search above one of an empty folder: %.1f MiB, %.1f bytes per entry"
              " (%.1f beyond its name; includes the file read while it is decoded)" %
              (extra / 2**20, extra / entries, (extra - name_bytes) / entries))

        # The same walks inside one process, without the command line's start-up (loading its
        # libraries), which is the same for every search and is measured apart.
        probe = os.path.join(os.path.dirname(cli), "walker_records_probe")
        if os.access(probe, os.X_OK):
            empty = tempfile.mkdtemp(prefix="walker-bench-empty-")
            medians = interleaved([("tandrel-cli search of an empty folder",
                                    [cli, "search", "--folder", empty, "--keyword", "invoice"], env), find], runs)
            os.rmdir(empty)
            report("Start-up of the command line (medians of %d)" % runs, medians)
            print()
            sys.stdout.flush()
            probe_cache = tempfile.mkdtemp(prefix="walker-bench-probe-")
            subprocess.run([probe, tree, str(runs)], env=environment(XDG_CACHE_HOME=probe_cache), check=False)
            shutil.rmtree(probe_cache, ignore_errors=True)
        else:
            print("\n(build walker_records_probe in the Release tree for the in-process figures)")

        if slow_tree and os.path.isdir(slow_tree):
            mirror = Mirror(slow_tree, mountpoint)
            try:
                slow_search = [cli, "search", "--folder", mountpoint, "--keyword", "invoice"]
                mirror.remount()
                subprocess.run(slow_search, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                               check=False)
                commands = [("tandrel-cli, repeated search", slow_search, env),
                            ("tandrel-cli (TANDREL_WALKER=find)", slow_search, environment(TANDREL_WALKER="find")),
                            ("find -type f", ["find", mountpoint, "-type", "f"], None)]
                medians = interleaved(commands, max(1, runs // 2), before_each=mirror.remount, warm_up=False)
            finally:
                mirror.unmount()
            report("Slow FUSE mirror, repeated search (an untrusted file system: every folder read)", medians)
    finally:
        shutil.rmtree(cache, ignore_errors=True)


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
    if parts & {"slow", "threads"} or ("records" in parts and args.slow_tree and os.path.exists("/dev/fuse")):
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

    if "records" in parts:
        records_part(cli, args.tree, args.slow_tree, args.mountpoint, args.runs)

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
