#!/usr/bin/env bash
# Times moj-bench-convert against the write floor: dd copying the same file in 32 KB blocks
# and putting it on disk (conv=fsync), as moj puts its output on disk before it counts as done.
#
# Usage: bench/run_floor_bench.sh [--rounds N] [--baseline DRIVER] [--keep] [BUILD_DIR]
#   BUILD_DIR        build directory (default: build-bench beside this folder's parent)
#   --rounds N       rounds (default 7); each round runs every command once, in turn, so that
#                    a change in the machine's load reaches all of them alike; medians count
#   --baseline PATH  another moj-bench-convert (an older build, say), timed in the same rounds
#   --keep           keep the inputs in bench/out
#
# Two inputs of ~100 MB: the man-page corpus repeated, and dense kanji (every level-1 kanji,
# 40 to a line). Each run writes a new file in bench/out; before it everything written is put
# on disk and the input is read once, so that it comes from the page cache.
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C # a decimal point in EPOCHREALTIME

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
out="$here/out"
build="$root/build-bench"
rounds=7
baseline=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?--rounds takes a number}; shift ;;
    --baseline) baseline=${2:?--baseline takes a path}; shift ;;
    --keep) keep=1 ;;
    -*) echo "run_floor_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$(realpath -m -- "$1") ;;
  esac
  shift
done
for tool in cmake ninja nkf dd cmp; do
  command -v "$tool" >/dev/null || { echo "run_floor_bench.sh: $tool is missing" >&2; exit 1; }
done

echo "== build ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOJ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target moj-bench-convert | tail -1
moj="$build/bench/moj-bench-convert"

echo "== inputs"
mkdir -p "$out"
bash "$root/tests/oracle/make_corpus.sh" "$out/corpus"
pages="$out/floor-pages-sjis.txt"
kanji="$out/floor-kanji-sjis.txt"
cleanup() {
  [ "$keep" = 1 ] || rm -f "$pages" "$kanji" "${pages%sjis.txt}euc.txt" "${kanji%sjis.txt}euc.txt" "$out"/floor-run.* "$out"/floor-*.out
}
trap cleanup EXIT
repeat_to_100mb() { # SOURCE TARGET
  local copies
  copies=$(( (100000000 + $(stat -c %s "$1") - 1) / $(stat -c %s "$1") ))
  [ -s "$2" ] && [ "$(stat -c %s "$2")" = $(( $(stat -c %s "$1") * copies )) ] && return
  for _ in $(seq "$copies"); do cat "$1"; done > "$2"
}
repeat_to_100mb "$out/corpus/sjis.txt" "$pages"
# EUC rows B0 to CE (JIS rows 16 to 46, all assigned), 40 kanji to a line.
perl -e 'my $s = ""; my $n = 0;
  for my $r (0xB0 .. 0xCE) { for my $c (0xA1 .. 0xFE) { $s .= chr($r) . chr($c); $s .= "\n" if ++$n % 40 == 0 } }
  print $s, "\n"' > "$out/floor-kanji-unit.euc"
nkf -x -E -s "$out/floor-kanji-unit.euc" > "$out/floor-kanji-unit.sjis"
repeat_to_100mb "$out/floor-kanji-unit.sjis" "$kanji"
rm -f "$out"/floor-kanji-unit.*
for f in "$pages" "$kanji"; do
  e="${f%sjis.txt}euc.txt"
  [ -s "$e" ] && [ "$e" -nt "$f" ] || nkf -x -S -e "$f" > "$e"
done
echo "man pages: $(stat -c %s "$pages") bytes; dense kanji: $(stat -c %s "$kanji") bytes"

# The commands: NAME|INPUT|COMMAND (OUT is appended). Drivers: moj, and the baseline if given.
commands=()
for f in pages kanji; do
  in_sjis=${!f}
  in_euc="${in_sjis%sjis.txt}euc.txt"
  commands+=("$f dd bs=32k conv=fsync|$in_sjis|dd if=$in_sjis bs=32k conv=fsync status=none of=")
  for driver in moj ${baseline:+baseline}; do
    bin=$moj
    [ "$driver" = baseline ] && bin=$baseline
    commands+=("$f $driver SJIS->EUC|$in_sjis|$bin --to euc $in_sjis ")
    commands+=("$f $driver EUC->SJIS|$in_euc|$bin --to sjis $in_euc ")
    commands+=("$f $driver SJIS->JIS|$in_sjis|$bin --to jis --escape 1 $in_sjis ")
    commands+=("$f $driver SJIS->EUC CRLF|$in_sjis|$bin --to euc --newline crlf $in_sjis ")
  done
done

declare -A times # NAME -> microseconds, one per round, blank-separated
target="$out/floor-run.out"
for round in $(seq "$rounds"); do
  echo "== round $round of $rounds (load $(cut -d' ' -f1-3 /proc/loadavg))"
  for entry in "${commands[@]}"; do
    IFS='|' read -r name input cmd <<< "$entry"
    rm -f "$target"
    sync
    cat "$input" > /dev/null
    t0=$EPOCHREALTIME
    # shellcheck disable=SC2086
    if [[ $cmd == dd* ]]; then $cmd$target; else $cmd"$target" > "$out/floor-run.status"; fi
    t1=$EPOCHREALTIME
    if [[ $cmd != dd* ]] && ! grep -q '^Converted:' "$out/floor-run.status"; then
      echo "run_floor_bench.sh: $name: $(cat "$out/floor-run.status")" >&2; exit 1
    fi
    times[$name]+="$(( ${t1/./} - ${t0/./} )) "
  done
done
rm -f "$target"

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'; }
echo
echo "Medians of $rounds interleaved rounds; 'x floor' = the time / dd bs=32k conv=fsync's on the same input."
printf '%-40s %9s %8s\n' "command" "seconds" "x floor"
for f in pages kanji; do
  floor=$(median <<< "${times[$f dd bs=32k conv=fsync]}")
  for entry in "${commands[@]}"; do
    IFS='|' read -r name _ _ <<< "$entry"
    [[ $name == "$f "* ]] || continue
    t=$(median <<< "${times[$name]}")
    printf '%-40s %9s %8s\n' "$name" "$t" "$(awk -v t="$t" -v f="$floor" 'BEGIN { printf "%.2f", t / f }')"
  done
done
