#!/usr/bin/env bash
# Builds if needed, then runs. Until the window and its command line land, this is the engine's
# driver: moj-bench-convert [--to sjis|euc|jis] [--escape 0-3] [--newline none|crlf|lf|cr]
# [--seven] [--force-newline] [--in auto|sjis|euc|jis] [--overwrite] IN [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$root/build/bench/moj-bench-convert" ]; then
  "$root/scripts/setup.sh" build >&2
fi
cmake --build "$root/build" --target moj-bench-convert >/dev/null
exec "$root/build/bench/moj-bench-convert" "$@"
