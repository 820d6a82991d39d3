#!/usr/bin/env bash
# Many small files made durable in one start: `moj /B /E '*.txt'` over 1000 and 10 000 files of
# 4 KB Shift-JIS, against `nkf --overwrite -x -S -e` over the same files followed by
# `sync -f`, which is what it takes for nkf's output to be on disk as moj's is when it ends.
#
# Two file systems: the one DIR lies on (default /var/tmp), and a new ext4 with a journal on a
# loop device, made and mounted for the run (root only; otherwise its rows are skipped).
#
# Usage: bench/run_files_bench.sh [--rounds N] [--counts "1000 10000"] [--dir DIR] [--no-loop]
#                                 [--moj LABEL=PATH]... [BUILD_DIR]
#   BUILD_DIR         build directory holding program/moj (default: build beside bench/)
#   --rounds N        rounds (default 5); each round runs every command once, in an order that
#                     turns from round to round, so that the machine's load reaches all alike;
#                     medians count
#   --moj LABEL=PATH  a moj to time (another build, say); given once or more, these replace
#                     the build's own
#   --dir DIR         where the files and the loop image are made (default /var/tmp)
#   --no-loop         leave out the loop ext4
#
# Before every timed run the files are written again in Shift-JIS and put on disk, untimed, so
# that each run converts every file and flushes only its own writes. Each run's output is
# checked: every file in EUC, the same bytes for every command.
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="$root/build"
rounds=5
counts="1000 10000"
base=/var/tmp
loop=1
mojs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?--rounds takes a number}; shift 2 ;;
    --counts) counts=${2:?--counts takes a list}; shift 2 ;;
    --dir) base=${2:?--dir takes a directory}; shift 2 ;;
    --moj) mojs+=("${2:?--moj takes LABEL=PATH}"); shift 2 ;;
    --no-loop) loop=0; shift ;;
    -*) echo "run_files_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$(realpath -m -- "$1"); shift ;;
  esac
done
[ ${#mojs[@]} -gt 0 ] || mojs=("moj=$build/program/moj")
for entry in "${mojs[@]}"; do
  [ -x "${entry#*=}" ] || { echo "run_files_bench.sh: no ${entry#*=}: build first" >&2; exit 1; }
done
for tool in nkf sync python3; do
  command -v "$tool" >/dev/null || { echo "run_files_bench.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "$base/moj-files-bench.XXXXXX")
mnt="$work/loop"
cleanup() {
  if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt"; fi
  rm -rf "$work"
}
trap cleanup EXIT
# moj reads and writes nothing of the user's: its settings and state live in a HOME of its own.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime"
unset XDG_CONFIG_HOME XDG_STATE_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

targets=("$work/files")
mkdir "$work/files"
if [ "$loop" = 1 ]; then
  if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null; then
    # Room for 10 000 files twice over; sparse, so it costs only what is written.
    truncate -s 1G "$work/ext4.img"
    mkfs.ext4 -q -F -O has_journal "$work/ext4.img"
    mkdir "$mnt"
    mount -o loop "$work/ext4.img" "$mnt"
    targets+=("$mnt")
  else
    echo "(the loop ext4 with a journal needs root and mkfs.ext4: its rows are skipped)"
  fi
fi

python3 - "$rounds" "$counts" "${targets[@]}" -- "${mojs[@]}" <<'PY'
import os, statistics, subprocess, sys, time

rounds, counts = int(sys.argv[1]), [int(n) for n in sys.argv[2].split()]
split = sys.argv.index("--")
targets, mojs = sys.argv[3:split], [m.split("=", 1) for m in sys.argv[split + 1:]]

# 4096 bytes of Shift-JIS text, half-width kana and CR LF among it.
line = "漢字コードの変換を試す一行です。ｶﾀｶﾅ ABC 123\r\n".encode("cp932")
sjis = (line * (4096 // len(line) + 1))[:4096 - 2] + b"\r\n"
euc = sjis.decode("cp932").encode("euc_jp")

def fs_name(path):
    kind = subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True).stdout.strip()
    source = subprocess.run(["findmnt", "-n", "-o", "SOURCE", "--target", path], capture_output=True, text=True).stdout.strip()
    journal = ""
    if kind.startswith("ext"):
        device = os.path.basename(source)
        journaled = os.path.isdir("/proc/fs/jbd2") and any(d.startswith(device + "-") for d in os.listdir("/proc/fs/jbd2"))
        journal = ", with a journal" if journaled else ", without a journal"
    return f"{kind} on {source or '?'}{journal}"

def refill(folder, names):
    for name in names:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(sjis)
    subprocess.run(["sync", "-f", folder], check=True)

def check(folder, names, label):
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            if f.read() != euc:
                sys.exit(f"{label}: {name} in {folder} is not the EUC text")
    left = [n for n in os.listdir(folder) if not n.endswith(".txt")]
    if left:
        sys.exit(f"{label}: left in {folder}: {left[:5]}")

for target in targets:
    print(f"== {target}: {fs_name(target)}")
    for n in counts:
        folder = os.path.join(target, f"n{n}")
        os.mkdir(folder)
        names = [f"{i}.txt" for i in range(1, n + 1)]
        commands = [(label, [path, "/B", "/E", "*.txt"], None) for label, path in mojs]
        commands.append(("nkf --overwrite + sync -f", ["nkf", "--overwrite", "-x", "-S", "-e", *names], ["sync", "-f", "."]))
        times = {label: [] for label, _, _ in commands}
        for r in range(rounds):
            turn = commands[r % len(commands):] + commands[:r % len(commands)]
            for label, command, after in turn:
                refill(folder, names)
                start = time.perf_counter()
                run = subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if after:
                    subprocess.run(after, cwd=folder, check=True)
                times[label].append(time.perf_counter() - start)
                if run.returncode != 0:
                    sys.exit(f"{label}: status {run.returncode}: {run.stderr.decode(errors='replace')[:300]}")
                check(folder, names, label)
        rival = statistics.median(times[commands[-1][0]])
        print(f"  {n} files of {len(sjis)} bytes, medians of {rounds} rounds:")
        for label, _, _ in commands:
            m = statistics.median(times[label])
            print(f"    {label:30} {m:8.3f} s  {m * 1e6 / n:7.0f} us/file  {m / rival:5.2f}x nkf + sync"
                  f"   (min {min(times[label]):.3f}, max {max(times[label]):.3f})")
        subprocess.run(["rm", "-rf", folder], check=True)
PY
