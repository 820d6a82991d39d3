#!/usr/bin/env bash
# Times how long moj takes, without a display, to list many files named on its command line:
# the names as a shell expands them, one argument each, against the same files given as one
# quoted pattern that moj expands itself. Nothing is converted (no /UE, no /B).
#
# Usage: bench/run_list_bench.sh [--runs N] [--counts "10000 100000"] [BUILD_DIR]
#   BUILD_DIR  build directory holding program/moj (default: build beside this folder's parent)
#   --runs N   timed runs per case, the best one counts (default 3)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="$root/build"
runs=3
counts="10000 100000"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --counts) counts=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
moj="$build/program/moj"
[ -x "$moj" ] || { echo "no $moj: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/moj-list-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Best wall-clock seconds of $runs runs of the command.
best() {
  local best_s="" start end s
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    s=$(echo "$end - $start" | bc -l)
    if [ -z "$best_s" ] || [ "$(echo "$s < $best_s" | bc -l)" = 1 ]; then best_s=$s; fi
  done
  printf '%.3f' "$best_s"
}

printf '%-8s  %-14s  %-14s  %s\n' files "names (s)" "pattern (s)" "names / pattern"
for n in $counts; do
  dir="$work/files$n"
  mkdir -p "$dir"
  # Short names keep 100 000 of them within the kernel's argument limit.
  (cd "$dir" && seq 1 "$n" | xargs touch)
  cd "$dir"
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
