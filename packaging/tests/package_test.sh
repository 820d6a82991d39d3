#!/usr/bin/env bash
# scripts/package.sh makes moj_<version>_<arch>.deb from the build: the installed files under
# /usr, the dependencies from the binary and the programs it starts or shows, and no lintian
# error. Only as root under CI=true (a machine made for the run) it is also installed with
# apt-get, started, and removed again, leaving none of its files behind.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/tools.sh"
src=$1
build=$2
need cpack dpkg-deb dpkg-shlibdeps fakeroot lintian

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
version=$(sed -n 's/^project(MOJ VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=$("$src/scripts/package.sh" --no-build "$build" "$out")
[ "$deb" = "$out/moj_${version}_$arch.deb" ] || fail "package.sh made '$deb'"
[ -f "$deb" ] || fail "no $deb"

id=invalid.moj.moj
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
want=(./usr/bin/moj ./usr/lib/moj/moj-window ./usr/share/moj/moj.HLP "./usr/share/applications/$id.desktop"
      "./usr/share/metainfo/$id.metainfo.xml" ./usr/share/man/man1/moj.1.gz
      ./usr/share/man/ja/man1/moj.1.gz ./usr/share/doc/moj/copyright ./usr/share/doc/moj/changelog.gz
      "./usr/share/icons/hicolor/scalable/apps/$id.svg")
for n in 16 22 24 32 48 64 128 256; do
  want+=("./usr/share/icons/hicolor/${n}x$n/apps/$id.png")
done
[ "$files" = "$(printf '%s\n' "${want[@]}" | sort)" ] || fail "the package holds:
$files"
dpkg-deb -c "$deb" | awk '{print $2}' | grep -qv '^root/root$' && fail "files not owned by root"

info=$(dpkg-deb -I "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = moj ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/ | /\n/g; s/, /\n/g' <<<"$depends")
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 \
           xdg-utils fonts-ipafont-gothic qt6-translations-l10n hicolor-icon-theme; do
  grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done

report=$(lintian --no-cfg "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if grep -q '^E:' <<<"$report"; then
  echo "$report" >&2
  fail "lintian reports errors"
fi

if [ "$(id -u)" -ne 0 ] || [ "${CI:-}" != true ]; then
  echo "built $deb; not installed (that is done only as root with CI=true)"
  exit 0
fi
need apt-get
dpkg-query -W -f='${Status}' moj 2>/dev/null | grep -q "installed" \
  && fail "moj is installed on this machine already; the test does not replace it"
# The package on the machine is the one resource this test shares; nothing else installs it.
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" >"$out/install.log" 2>&1 \
  || { cat "$out/install.log" >&2; fail "apt-get install"; }
removed=false
remove() {
  $removed || DEBIAN_FRONTEND=noninteractive apt-get remove -y moj >"$out/remove.log" 2>&1
  removed=true
}
trap 'remove || true; rm -rf "$out"' EXIT
installed=$(dpkg-query -L moj | sort)
started=$(cd "$out" && env -u DISPLAY -u WAYLAND_DISPLAY PATH=/usr/bin:/bin moj --version) || fail "moj did not start"
[ "$started" = "MOJ $version" ] || fail "the installed moj said '$started'"
# A machine may keep dpkg from unpacking manual pages or documents (path-exclude).
excludes=$(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | sed -n 's/^path-exclude[= ]//p')
for f in "${want[@]}"; do
  f=${f#.}
  skip=false
  while read -r pattern; do
    # shellcheck disable=SC2053 # the pattern is a glob
    [ -n "$pattern" ] && [[ "$f" == $pattern ]] && skip=true
  done <<<"$excludes"
  $skip || [ -f "$f" ] || fail "$f is not installed"
done
remove || { cat "$out/remove.log" >&2; fail "apt-get remove"; }
if dpkg-query -W -f='${Status}' moj 2>/dev/null | grep -qv "not-installed"; then
  fail "after removal dpkg still knows moj: $(dpkg-query -W -f='${Status}' moj)"
fi
left=()
for f in $installed; do
  [ -d "$f" ] && continue # shared folders such as /usr/share/man stay
  [ -e "$f" ] || [ -L "$f" ] && left+=("$f")
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
if [ -e /usr/share/moj ] || [ -e /usr/lib/moj ] || [ -e /usr/share/doc/moj ]; then fail "the package's own folders stayed"; fi
echo "installed, started and removed $deb"
