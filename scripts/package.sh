#!/usr/bin/env bash
# Builds the Debian package of MOJ: moj_<version>_<arch>.deb in the output directory.
# Usage: scripts/package.sh [--no-build] [build-dir [output-dir]]
#   build-dir   default build/ (set up and built first, as scripts/setup.sh does)
#   output-dir  default the project's root
#   --no-build  package what build-dir holds as it is
# Install it with:  apt-get install ./moj_<version>_<arch>.deb
# Remove it with:   apt-get remove moj
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_first=true
if [ "${1:-}" = --no-build ]; then
  build_first=false
  shift
fi
build=$(realpath -m "${1:-$root/build}")
out=$(realpath -m "${2:-$root}")

if $build_first; then
  (cd "$root" && scripts/setup.sh "$build") >&2
fi
for tool in cpack dpkg-shlibdeps dpkg-deb fakeroot; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$out"
# CPack's working tree goes into a directory of this run's own, so that two runs never meet.
work=$(mktemp -d "$out/.cpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
log="$work/cpack.log"
if ! fakeroot cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/moj_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  cat "$log" >&2
  echo "package.sh: expected one package, got ${#debs[@]}" >&2
  exit 1
fi
mv "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
