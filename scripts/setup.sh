#!/usr/bin/env bash
# Installs what building, testing and benchmarking need (Debian), then configures and builds.
# Usage: scripts/setup.sh [build-dir]
#        scripts/setup.sh --packages-only    # install the packages, build nothing
set -euo pipefail
cd "$(dirname "$0")/.."
packages_only=false
if [ "${1:-}" = --packages-only ]; then
  packages_only=true
  shift
fi
build=${1:-build}

# The runtime packages (xdg-utils is the default viewer) come with the build's; the last line
# is what the packaging tests use: the desktop's validators, the manual pages, the package tools
# and a display of their own for the installed program.
packages=(build-essential cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth fonts-ipafont-gothic qt6-translations-l10n nkf kcc manpages-ja attr acl
          xdg-utils hicolor-icon-theme
          python3 desktop-file-utils appstream man-db bsdextrautils dpkg-dev fakeroot lintian xdotool x11-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

$packages_only && exit 0

# Warnings stop the build under CI: .ci/run sets MOJ_WERROR=ON, and CI=true does the same.
werror=${MOJ_WERROR:-OFF}
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOJ_WERROR="$werror"
cmake --build "$build" -j "$(nproc)"
