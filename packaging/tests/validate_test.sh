#!/usr/bin/env bash
# The desktop entry, the AppStream metadata and both manual pages pass their validators, and
# each page names every option that `moj --help` lists.
# Usage: validate_test.sh SOURCE_DIR MOJ_EXECUTABLE
set -euo pipefail
source "$(dirname "$0")/tools.sh"
src=$1
moj=$2
need desktop-file-validate appstreamcli man col
failed=0

out=$(desktop-file-validate "$src/packaging/invalid.moj.moj.desktop" 2>&1) || { echo "$out" >&2; failed=1; }
[ -z "$out" ] || { echo "desktop-file-validate: $out" >&2; failed=1; }
out=$(appstreamcli validate --no-net "$src/packaging/invalid.moj.moj.metainfo.xml" 2>&1) || { echo "$out" >&2; failed=1; }

# Every option of the usage text: the first word of each indented line, and the extra
# spellings of the line "/?, /H, /HELP".
options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$moj" --help | sed -n 's/^  \([-/][^ ]*\( [-/][^ ]*\)*\).*/\1/p' | tr -d ',' | tr ' ' '\n' | grep '^[-/]')
[ "$(echo "$options" | wc -l)" -ge 30 ] || fail "moj --help listed too few options: $options"

for page in "$src/man/moj.1" "$src/man/ja/moj.1"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    failed=1
  fi
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || { echo "$page does not name $option" >&2; failed=1; }
  done
  for heading in "EXIT STATUS|終了状態" "ConvWhenExecuted" "XDG_CONFIG_HOME" "moj.HLP"; do
    grep -qE -- "$heading" <<<"$text" || { echo "$page lacks $heading" >&2; failed=1; }
  done
done
exit $failed
