#!/usr/bin/python3
"""Quality of the similar-picture check against findimagedupes, on one labelled set.

Makes the set with bench/make_similar_set.py when ROOT.labels.json is missing, then runs
  tandrel-cli dupes --similar=LEVEL ROOT      at every level (a fresh fingerprint cache for the
                                              first level, so its time includes every decode)
  findimagedupes -R ROOT                      at its default threshold, no fingerprint database
and prints, per run, as a Markdown table:
  recall     variants that landed in the group of their source, of all variants;
  precision  pairs inside the groups whose two pictures come from the same source, of all pairs;
  groups, wall and CPU seconds (the child's user + system time).

  bench/similar_quality.py [--cli build-release/tandrel-cli] [--root /tmp/similar-set]
                           [--sources 2000] [--no-peer]
"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

LEVELS = ["same", "close", "similar", "loose"]


def run(cmd, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if out.returncode != 0:
        sys.exit("%s failed (%d): %s" % (cmd[0], out.returncode, out.stderr.decode(errors="replace")[:2000]))
    return out.stdout.decode(), wall, cpu, out.stderr.decode(errors="replace")


def tandrel_groups(text, root):
    groups = []
    for block in text.split("\n\n"):
        members = [os.path.relpath(line, root) for line in block.splitlines() if line]
        if members:
            groups.append(members)
    return groups


def peer_groups(text, root):
    # One group a line, names separated by spaces (the set's names hold none).
    return [[os.path.relpath(name, root) for name in line.split()] for line in text.splitlines() if line.strip()]


def score(groups, labels):
    group_of = {}
    for g, members in enumerate(groups):
        for name in members:
            group_of[name] = g
    variants = [name for name, label in labels.items() if label["kind"] != "source"]
    source_name = {label["source"]: name for name, label in labels.items() if label["kind"] == "source"}
    found = 0
    missed_by_kind = {}
    for name in variants:
        src = source_name[labels[name]["source"]]
        if name in group_of and group_of.get(src) == group_of[name]:
            found += 1
        else:
            kind = labels[name]["kind"]
            missed_by_kind[kind] = missed_by_kind.get(kind, 0) + 1
    pairs = related = 0
    for members in groups:
        for i in range(len(members)):
            for j in range(i):
                pairs += 1
                related += labels[members[i]]["source"] == labels[members[j]]["source"]
    recall = found / len(variants) if variants else 1.0
    precision = related / pairs if pairs else 1.0
    return recall, precision, pairs, missed_by_kind


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=os.path.join(here, "..", "build-release", "tandrel-cli"))
    ap.add_argument("--root", default="/tmp/similar-set")
    ap.add_argument("--sources", type=int, default=2000)
    ap.add_argument("--no-peer", action="store_true", help="leave findimagedupes out")
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    labels_path = root + ".labels.json"
    if not os.path.exists(labels_path):
        subprocess.run([sys.executable, os.path.join(here, "make_similar_set.py"), "--root", root,
                        "--sources", str(a.sources)], check=True)
    with open(labels_path) as f:
        labels = json.load(f)
    variants = sum(1 for label in labels.values() if label["kind"] != "source")
    print("%d pictures, %d of them variants of %d sources\n" % (len(labels), variants,
                                                                  sum(1 for l in labels.values() if l["kind"] == "source")))
    rows = []
    cache = tempfile.mkdtemp(prefix="similar-quality-cache-")
    try:
        env = dict(os.environ, XDG_CACHE_HOME=cache, QT_QPA_PLATFORM="offscreen")
        for n, level in enumerate(LEVELS):
            out, wall, cpu, err = run([a.cli, "dupes", "--similar=" + level, root], env)
            groups = tandrel_groups(out, root)
            rows.append(("tandrel-cli --similar=%s%s" % (level, "" if n else " (empty cache)"),
                         groups, wall, cpu))
    finally:
        shutil.rmtree(cache, ignore_errors=True)
    if not a.no_peer:
        out, wall, cpu, err = run(["findimagedupes", "-R", root])
        rows.append(("findimagedupes (default threshold)", peer_groups(out, root), wall, cpu))

    print("| run | recall | precision | groups | pairs in groups | wall s | CPU s | missed variants by kind |")
    print("|---|---|---|---|---|---|---|---|")
    for name, groups, wall, cpu in rows:
        recall, precision, pairs, missed = score(groups, labels)
        missed_text = ", ".join("%s %d" % kv for kv in sorted(missed.items())) or "-"
        print("| %s | %.4f | %.4f | %d | %d | %.2f | %.2f | %s |" % (name, recall, precision, len(groups), pairs,
                                                               wall, cpu, missed_text))


if __name__ == "__main__":
    main()
