#!/usr/bin/env bash
# Builds MOJ if needed, then runs it with the arguments given: scripts/run.sh [options] [files]
# Only the program is built (moj and its window half); the build's output is shown only when
# the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --packages-only >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 \
    || { cat "$log" >&2; exit 1; }
fi
cmake --build "$root/build" --target moj moj-window >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -f "$log"
trap - EXIT
exec "$root/build/program/moj" "$@"
