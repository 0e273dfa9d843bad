#!/usr/bin/env python3
"""Peak memory of loading a list file: `tandrel-cli list FILE` (which reads the file as LOAD TXT
does) against awk keeping the first occurrence of each line (`awk '!seen[$0]++'`, the same
de-duplication in a peer), both measured with GNU time (%M, peak resident set) in the same run.
Goal: tandrel at most 4 times the file size.

Lists: 100 MB and 300 MB of short distinct paths, and one path line of 1 GiB (the size limit).
Usage: bench/list_file_memory.py [MB...]   (default 100 300, and the 1 GiB line unless MB given;
builds tandrel-cli in Release first; BUILD_DIR overrides build-release; needs 8 GB of free memory)
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build-release"))
GOAL = 4.0
GIB = 1 << 30


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DTANDREL_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "tandrel-cli", "--", "-j2"], check=True,
                   stdout=subprocess.DEVNULL)


def short_paths(path, size):
    """Distinct paths like /data/photos/000123456.jpg, one per line, until `size` bytes."""
    with open(path, "wb") as f:
        written, i, chunk = 0, 0, []
        while written < size:
            line = b"/data/photos/%09d.jpg\n" % i
            chunk.append(line)
            written += len(line)
            i += 1
            if len(chunk) == 100000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
    return i


def one_line(path, size):
    with open(path, "wb") as f:
        f.write(b"/")
        block = b"a" * (1 << 20)
        left = size - 2
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= min(left, len(block))
        f.write(b"\n")
    return 1


def peak_kb(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M %e"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    last = result.stderr.strip().splitlines()[-1].split()
    return int(last[0]), float(last[1]), result.returncode


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [100, 300]
    build()
    cli = os.path.join(BUILD, "tandrel-cli")
    cases = [("%d MB of short paths" % mb, mb * 1000 * 1000, short_paths) for mb in sizes]
    if not sys.argv[1:]:
        cases.append(("one 1 GiB path line", GIB, one_line))
    print(f"{'list':26}{'records':>11}{'tandrel MB':>12}{'x size':>8}{'s':>7}"
          f"{'awk MB':>9}{'x size':>8}{'s':>7}")
    with tempfile.TemporaryDirectory() as work:
        for name, size, make in cases:
            path = os.path.join(work, "list.txt")
            records = make(path, size)
            actual = os.path.getsize(path)
            ours, our_s, status = peak_kb([cli, "list", path])
            theirs, their_s, _ = peak_kb(["awk", "!seen[$0]++", path])
            ratio = ours * 1024 / actual
            verdict = "ok" if status == 0 and ratio <= GOAL else ("REFUSED" if status else "MISSED")
            print(f"{name:26}{records:11,}{ours / 1024:12.0f}{ratio:8.2f}{our_s:7.1f}"
                  f"{theirs / 1024:9.0f}{theirs * 1024 / actual:8.2f}{their_s:7.1f}"
                  f"   goal <= {GOAL:.0f}x: {verdict}")
            os.remove(path)


if __name__ == "__main__":
    main()
