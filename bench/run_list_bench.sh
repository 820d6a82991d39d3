#!/usr/bin/env bash
# Times how moj scales with the number of files it is given.
#
# Listing: how long moj takes, without a display, to list many files named on its command
# line: the names as a shell expands them, one argument each, against the same files given as
# one quoted pattern that moj expands itself. Nothing is converted (no /UE, no /B).
#
# Converting: small Shift-JIS files (144 bytes each) listed and converted in one start, without
# a display (`moj /B /E '*.txt'`) and as a window on the offscreen platform that runs by
# itself and quits (`moj /UE /UQ /E '*.txt'`), with the time per file at each count. The runs
# alternate /E and /S, so that every run converts every file.
#
# Usage: bench/run_list_bench.sh [--runs N] [--counts "10000 100000"] [--dir DIR]
#                                [--no-list] [--no-convert] [BUILD_DIR]
#   BUILD_DIR     build directory holding program/moj (default: build beside this folder's parent)
#   --runs N      timed runs per case, the best one counts (default 3)
#   --dir DIR     where the files are made (default /dev/shm when it is writable, else
#                 ${TMPDIR:-/tmp}); on a disk each converted file's fsync is timed too
#   --no-list, --no-convert   leave out one of the two parts
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="$root/build"
runs=3
counts="10000 100000"
base=""
do_list=1
do_convert=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --counts) counts=$2; shift 2 ;;
    --dir) base=$2; shift 2 ;;
    --no-list) do_list=0; shift ;;
    --no-convert) do_convert=0; shift ;;
    -*) echo "run_list_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$(realpath -m -- "$1"); shift ;;
  esac
done
moj="$build/program/moj"
[ -x "$moj" ] || { echo "no $moj: build first" >&2; exit 1; }
if [ -z "$base" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; else base=${TMPDIR:-/tmp}; fi
fi

work=$(mktemp -d "$base/moj-list-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Each start reads a settings file of its own, which none of the others has written: a
# windowed start saves its options, and /UE would then make the next start convert too.
fresh_config() {
  rm -rf "$work/config"
  export XDG_CONFIG_HOME="$work/config"
}

# Best wall-clock seconds of $runs runs of the command.
best() {
  local best_s="" start end s
  for _ in $(seq "$runs"); do
    fresh_config
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    s=$(echo "$end - $start" | bc -l)
    if [ -z "$best_s" ] || [ "$(echo "$s < $best_s" | bc -l)" = 1 ]; then best_s=$s; fi
  done
  printf '%.3f' "$best_s"
}

if [ "$do_list" = 1 ]; then
  echo "== listing (empty files, no display)"
  printf '%-8s  %-14s  %-14s  %s\n' files "names (s)" "pattern (s)" "names / pattern"
  for n in $counts; do
    dir="$work/files$n"
    mkdir -p "$dir"
    # Short names keep 100 000 of them within the kernel's argument limit.
    (cd "$dir" && seq 1 "$n" | xargs touch)
    cd "$dir"
    fresh_config
    # The listing must be whole both ways before it is timed.
    names_rows=$("$moj" * | wc -l)
    pattern_rows=$("$moj" '*' | wc -l)
    [ "$names_rows" = "$n" ] && [ "$pattern_rows" = "$n" ] \
      || { echo "listed $names_rows / $pattern_rows of $n" >&2; exit 1; }
    t_names=$(best "$moj" *)
    t_pattern=$(best "$moj" '*')
    printf '%-8s  %-14s  %-14s  %.2f\n' "$n" "$t_names" "$t_pattern" "$(echo "$t_names / $t_pattern" | bc -l)"
    cd "$work"
    rm -rf "$dir"
  done
fi

if [ "$do_convert" = 1 ]; then
  # "日本語のテキスト" CR LF, 8 times: 144 bytes of Shift-JIS, and the same in EUC.
  printf -v sjis_line '\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\r\n'
  printf -v euc_line '\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xc6\xa5\xad\xa5\xb9\xa5\xc8\r\n'
  sjis="" euc=""
  for _ in 1 2 3 4 5 6 7 8; do sjis+=$sjis_line; euc+=$euc_line; done

  # Every file in dir must hold the reference text of the code the last run wrote: 8 such
  # lines each.
  check_all() {
    local dir=$1 line=$2 n=$3 lines
    lines=$(find "$dir" -name '*.txt' -exec cat {} + | grep -acxF "${line%$'\n'}") || true
    [ "$lines" = "$((n * 8))" ] || { echo "$dir: $lines of $((n * 8)) lines converted" >&2; exit 1; }
  }

  # Best of $runs, each run converting every file the other way (/E, /S, /E, ...).
  # $1: the kind of start (headless or window).
  best_convert() {
    local kind=$1 dir=$2 n=$3 best_s="" start end s code rows rc=0
    for i in $(seq "$runs"); do
      if [ $((i % 2)) = 1 ]; then code=/E; else code=/S; fi
      fresh_config
      start=$EPOCHREALTIME
      if [ "$kind" = headless ]; then
        rows=$(cd "$dir" && "$moj" /B "$code" '*.txt' | grep -c 'Converted: ') || rc=$?
      else
        (cd "$dir" && QT_QPA_PLATFORM=offscreen "$moj" /UE /UQ "$code" '*.txt' >/dev/null 2>&1) || rc=$?
        rows=$n
      fi
      end=$EPOCHREALTIME
      [ "$rc" = 0 ] && [ "$rows" = "$n" ] \
        || { echo "$kind $code over $n files: status $rc, $rows converted" >&2; exit 1; }
      if [ "$code" = /E ]; then check_all "$dir" "$euc_line" "$n"; else check_all "$dir" "$sjis_line" "$n"; fi
      s=$(echo "$end - $start" | bc -l)
      if [ -z "$best_s" ] || [ "$(echo "$s < $best_s" | bc -l)" = 1 ]; then best_s=$s; fi
    done
    # Leave the files in Shift-JIS for the next kind of start.
    if [ $((runs % 2)) = 1 ]; then
      fresh_config
      (cd "$dir" && "$moj" /B /S '*.txt' >/dev/null)
    fi
    printf '%.3f' "$best_s"
  }

  echo "== converting 144-byte Shift-JIS files in $base (one start each)"
  printf '%-8s  %-16s  %-10s  %-16s  %-10s\n' files "/B /E (s)" "us/file" "window /UE (s)" "us/file"
  for n in $counts; do
    dir="$work/sjis$n"
    mkdir -p "$dir"
    for i in $(seq 1 "$n"); do printf '%s' "$sjis" >"$dir/$i.txt"; done
    t_head=$(best_convert headless "$dir" "$n")
    t_win=$(best_convert window "$dir" "$n")
    printf '%-8s  %-16s  %-10.1f  %-16s  %-10.1f\n' "$n" "$t_head" "$(echo "$t_head * 1000000 / $n" | bc -l)" \
      "$t_win" "$(echo "$t_win * 1000000 / $n" | bc -l)"
    rm -rf "$dir"
  done
fi
