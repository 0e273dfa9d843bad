#!/usr/bin/env bash
# Content refinement against grep -ril on the same files, in one run: a mixed-encoding set
# (UTF-8, Shift_JIS, EUC-JP, Latin-1 text and .docx files), once with the keyword in no file and
# once with it in 10 % of them. Prints the median wall time and throughput of each, and the
# processor time (user + system, all threads) beside it. Goal: tandrel-cli >= 1.0 x grep -ril.
# Beside the command-line tool, the matcher in-process (content_match_bench: the same queue and
# workers, without the tool's start-up), when that program sits next to the tool.
# Usage: bench/content_bench.sh [--cli PATH] [--runs N] [--set DIR]
# Without --cli it builds tandrel-cli and content_match_bench in Release under build-bench/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli=""
runs=5
set_dir="/tmp/tandrel-content-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) cli="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --set) set_dir="$2"; shift 2 ;;
    *) echo "usage: $0 [--cli PATH] [--runs N] [--set DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$cli" ]; then
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTANDREL_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" --target tandrel-cli content_match_bench -- -j2
  cli="$root/build-bench/tandrel-cli"
fi
exec python3 - "$cli" "$runs" "$set_dir" <<'PYTHON'
import io, os, random, re, resource, statistics, subprocess, sys, time, zipfile

cli, runs, set_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
in_process = os.path.join(os.path.dirname(cli), "content_match_bench")
if not os.access(in_process, os.X_OK):
    in_process = None
KEYWORD = "needle"
FILES_PER_KIND = 80
FILE_BYTES = 400_000

KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KANJI = "日本語文書検索画像設定表示能力時間会議資料報告予定確認作業担当部長課長社員"
ASCII_WORDS = "the report meeting budget project status update review draft final data value".split()
LATIN1_WORDS = "café résumé naïve façade élève déjà garçon über Straße Ærø señor".split()


def japanese_text(rng, size):
    parts, total = [], 0
    while total < size:
        if rng.random() < 0.2:
            piece = rng.choice(ASCII_WORDS) + " "
        else:
            piece = "".join(rng.choice(KANA + KANJI) for _ in range(rng.randint(5, 30)))
        if rng.random() < 0.1:
            piece += "\r\n" if rng.random() < 0.5 else "\n"
        parts.append(piece)
        total += len(piece.encode("utf-8"))
    return "".join(parts)


def latin1_text(rng, size):
    parts, total = [], 0
    while total < size:
        piece = rng.choice(LATIN1_WORDS + ASCII_WORDS) + (" " if rng.random() < 0.9 else "\n")
        parts.append(piece)
        total += len(piece)
    return "".join(parts)


def docx(text):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("word/document.xml", "<w:document><w:t>" + text + "</w:t></w:document>")
    return out.getvalue()


def build_set(folder, with_keyword):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(7)
    # Files are slices of two long texts: generating every file afresh would take minutes.
    pools = {"ja": japanese_text(rng, 4 * FILE_BYTES), "latin": latin1_text(rng, 4 * FILE_BYTES)}
    files = []
    kinds = [("utf8", "utf-8", "ja"), ("sjis", "shift_jis", "ja"), ("euc", "euc_jp", "ja"),
             ("latin1", "latin-1", "latin"), ("docx", None, "ja")]
    for kind, encoding, pool_name in kinds:
        pool = pools[pool_name]
        chars = FILE_BYTES // (3 if pool_name == "ja" else 1)
        for i in range(FILES_PER_KIND):
            start = rng.randrange(len(pool) - chars)
            text = pool[start:start + chars]
            if with_keyword and i % 10 == 3:
                middle = len(text) // 2
                text = text[:middle] + " Needle " + text[middle:]
            path = os.path.join(folder, f"{kind}_{i:03d}." + ("docx" if kind == "docx" else "txt"))
            with open(path, "wb") as out:
                out.write(docx(text) if encoding is None else text.encode(encoding))
            files.append(path)
    return files


def timed(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, result.stdout.count(b"\n")


def medians(cmd):
    timed(cmd)  # warms the page cache
    results = [timed(cmd) for _ in range(runs)]
    return (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results),
            results[0][2])


env_note = os.environ.get("LC_ALL") or os.environ.get("LANG") or "C"
print(f"tandrel-cli: {cli}; grep locale: {env_note}; {os.cpu_count()} cores; {runs} runs, medians")
for label, with_keyword in (("keyword absent", False), ("keyword in 10 % of files", True)):
    folder = os.path.join(set_dir, "present" if with_keyword else "absent")
    files = sorted(os.path.join(folder, n) for n in os.listdir(folder)) if os.path.isdir(folder) \
        else build_set(folder, with_keyword)
    parts = (("all files", files), ("text files only", [f for f in files if f.endswith(".txt")]),
             ("Office files only", [f for f in files if f.endswith(".docx")]))
    for part, part_files in parts:
        megabytes = sum(os.path.getsize(f) for f in part_files) / 1e6
        list_file = os.path.join(set_dir, "bench.list")
        with open(list_file, "w") as out:
            out.write("\n".join(part_files) + "\n")
        ours, ours_cpu, ours_hits = medians([cli, "search", "--list", list_file, "--content", KEYWORD])
        grep, grep_cpu, grep_hits = medians(["grep", "-ril", KEYWORD] + part_files)
        print(f"{label}, {part}: {len(part_files)} files, {megabytes:.0f} MB")
        print(f"  tandrel-cli {ours:.3f} s wall ({megabytes / ours:.0f} MB/s), {ours_cpu:.3f} s CPU, "
              f"{ours_hits} hits")
        if in_process:
            out = subprocess.run([in_process, list_file, KEYWORD, str(runs)], stdout=subprocess.PIPE,
                                 text=True).stdout
            wall, cpu = map(float, re.search(r"median: ([0-9.]+) s wall, ([0-9.]+) s CPU", out).groups())
            print(f"  in-process  {wall:.3f} s wall ({megabytes / wall:.0f} MB/s), {cpu:.3f} s CPU"
                  f"  (ratio to grep {grep / wall:.2f})")
        print(f"  grep -ril   {grep:.3f} s wall ({megabytes / grep:.0f} MB/s), {grep_cpu:.3f} s CPU, "
              f"{grep_hits} hits")
        print(f"  throughput ratio tandrel-cli / grep: {grep / ours:.2f}  (goal >= 1.0)")
# The process start of tandrel-cli (Qt, the prefilter's tables) is inside its figures.
start, start_cpu, _ = medians([cli, "search", "--list", os.devnull])
print(f"tandrel-cli start with no files: {start:.3f} s wall, {start_cpu:.3f} s CPU")
print(f"load average {os.getloadavg()[0]:.1f}")
PYTHON
