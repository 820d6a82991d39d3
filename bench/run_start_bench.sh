#!/usr/bin/env bash
# The cost of a start: `moj /B /E one.txt` without a display against `nkf -e --overwrite` on
# the same small Shift JIS file, in interleaved rounds; prints the median wall time of each.
# Usage: bench/run_start_bench.sh [moj-executable [rounds]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
moj=$(realpath "${1:-$root/build/program/moj}")
rounds=${2:-200}
command -v nkf >/dev/null || { echo "run_start_bench.sh: nkf is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" \
python3 - "$moj" "$rounds" "$work" <<'PY'
import os, statistics, subprocess, sys, time
moj, rounds, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
text = ("漢字コードの変換を試す一行です。ABC 123\r\n" * 40).encode("cp932")
one = os.path.join(work, "one.txt")
commands = {"moj /B /E": [moj, "/B", "/E", "one.txt"], "nkf -e --overwrite": ["nkf", "-e", "--overwrite", "one.txt"]}
times = {name: [] for name in commands}
for _ in range(rounds):
    for name, command in commands.items():
        with open(one, "wb") as f:
            f.write(text)
        start = time.perf_counter()
        subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - start)
print(f"one file of {len(text)} bytes, {rounds} interleaved rounds, median wall time:")
for name, values in times.items():
    print(f"  {name:20} {statistics.median(values) * 1000:6.2f} ms")
PY
