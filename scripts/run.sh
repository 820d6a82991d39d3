#!/usr/bin/env bash
# Builds MOJ if needed, then runs it with the arguments given: scripts/run.sh [options] [files]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$root/build/app/moj" ]; then
  "$root/scripts/setup.sh" build >&2
fi
cmake --build "$root/build" --target moj >/dev/null
exec "$root/build/app/moj" "$@"
