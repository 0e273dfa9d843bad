#!/usr/bin/env python3
"""Deterministic file set for bench/dupes_bench.sh: the duplicate check against its peers.

Beside ../shared/bench/make_tree.py (which makes mostly empty or sparse files, no use for a check
that reads contents), this writes real bytes:

  * --files regular files (default 100,000) under --root in --folders folders spread over two
    top folders, sizes log-uniform between 512 B and --max-kib KiB (default 128, which makes
    about 2.3 GB; --max-kib 700 makes 9.9 GB);
  * --dup-percent of them (default 10) are copies, in groups of 2-5 members; in about a third of
    the groups the copies sit in the other top folder, and about one group in eight has a hard
    link among its members;
  * for about one group in six a "near copy": the same size and bytes but the last byte;
  * a few empty files.

Every byte, name and modification time follows from --seed: the same arguments give the same
set. A manifest (JSON) with the counts is written next to the root (<root>.manifest.json).
"""
import argparse
import json
import math
import os
import random
import shutil


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--folders", type=int, default=2_000)
    parser.add_argument("--max-kib", type=int, default=128)
    parser.add_argument("--dup-percent", type=float, default=10.0)
    parser.add_argument("--empty", type=int, default=20)
    parser.add_argument("--seed", type=int, default=30)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    if os.path.exists(args.root):
        shutil.rmtree(args.root)
    pool = random.Random(args.seed + 1).randbytes(4 << 20)  # bytes sliced into every file
    folders = []
    for i in range(args.folders):
        top = "left" if i % 2 == 0 else "right"
        folder = os.path.join(args.root, top, f"d{i // 50:03d}", f"sub{i:05d}")
        os.makedirs(folder, exist_ok=True)
        folders.append(folder)

    def size_of() -> int:
        return int(math.exp(rng.uniform(math.log(512), math.log(args.max_kib * 1024))))

    def content(serial: int, size: int) -> bytes:
        head = serial.to_bytes(8, "little") * 2
        offset = (serial * 65_537) % (len(pool) - 1)
        body = bytearray()
        while len(body) < size:
            take = min(size - len(body), len(pool) - offset)
            body += pool[offset:offset + take]
            offset = 0
        body[:min(16, size)] = head[:min(16, size)]
        return bytes(body)

    mtime_base = 1_300_000_000
    counts = {"files": 0, "bytes": 0, "groups": 0, "copies": 0, "hard_links": 0, "near_copies": 0,
              "empty": 0}
    serial = 0

    def write(path: str, data: bytes) -> None:
        with open(path, "wb") as out:
            out.write(data)
        stamp = mtime_base + rng.randrange(400_000_000)
        os.utime(path, (stamp, stamp))
        counts["files"] += 1
        counts["bytes"] += len(data)

    target_copies = int(args.files * args.dup_percent / 100)
    while counts["files"] < args.files:
        serial += 1
        size = size_of()
        data = content(serial, size)
        folder_index = rng.randrange(len(folders))
        first = os.path.join(folders[folder_index], f"file{serial:07d}.bin")
        write(first, data)
        if counts["copies"] < target_copies and rng.random() < args.dup_percent / 100 * 1.2:
            members = rng.randint(2, 5)
            counts["groups"] += 1
            across = rng.random() < 1 / 3
            linked = rng.random() < 1 / 8
            for copy in range(1, members):
                other = folder_index ^ 1 if across else rng.randrange(len(folders))
                path = os.path.join(folders[other], f"copy{serial:07d}_{copy}.bin")
                if linked and copy == 1:
                    os.link(first, path)
                    counts["hard_links"] += 1
                    counts["files"] += 1
                else:
                    write(path, data)
                counts["copies"] += 1
            if rng.random() < 1 / 6:
                near = bytearray(data)
                near[-1] ^= 0xFF
                write(os.path.join(folders[rng.randrange(len(folders))], f"near{serial:07d}.bin"), bytes(near))
                counts["near_copies"] += 1
    for i in range(args.empty):
        write(os.path.join(folders[i % len(folders)], f"empty{i:03d}.txt"), b"")
        counts["empty"] += 1
    with open(args.root.rstrip("/") + ".manifest.json", "w") as out:
        json.dump(counts, out, indent=1)
    print(json.dumps(counts))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
