#!/usr/bin/env bash
# `cmake --install` into a staging directory (DESTDIR, default prefix) holds exactly the files
# of an installed MOJ; the staged moj runs, finds the staged help document and takes the
# staged theme icon.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/tools.sh"
src=$1
build=$2
need cmake Xvfb xdotool xprop gzip

stage=$(mktemp -d)
xvfb_pid=
moj_pid=
cleanup() {
  [ -z "$moj_pid" ] || kill "$moj_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$stage"
}
trap cleanup EXIT

DESTDIR="$stage/root" cmake --install "$build" >"$stage/install.log" 2>&1 || { cat "$stage/install.log" >&2; fail "cmake --install"; }
prefix="$stage/root/usr/local"
[ -d "$prefix" ] || fail "nothing under the default prefix /usr/local"

id=invalid.moj.moj
expected=(bin/moj lib/moj/moj-window share/moj/moj.HLP
          "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
          share/man/man1/moj.1.gz share/man/ja/man1/moj.1.gz
          share/doc/moj/copyright share/doc/moj/changelog.gz
          "share/icons/hicolor/scalable/apps/$id.svg")
for n in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${n}x$n/apps/$id.png")
done
have=$(cd "$stage/root" && find . -type f -o -type l | sed 's|^\./usr/local/||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$have" = "$want" ] || fail "installed files differ from the list:
$(diff <(echo "$want") <(echo "$have"))"

# The installed copies are the project's files.
cmp "$src/resources/app/moj_help.html" "$prefix/share/moj/moj.HLP" || fail "help document"
cmp "$src/packaging/$id.desktop" "$prefix/share/applications/$id.desktop" || fail "desktop entry"
cmp "$src/packaging/$id.metainfo.xml" "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"
cmp "$src/resources/icons/hicolor/scalable/apps/$id.svg" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "svg"
for n in 16 22 24 32 48 64 128 256; do
  cmp "$src/resources/icons/hicolor/${n}x$n/apps/$id.png" "$prefix/share/icons/hicolor/${n}x$n/apps/$id.png" || fail "${n}px icon"
done
gzip -dc "$prefix/share/man/man1/moj.1.gz" | cmp - "$src/man/moj.1" || fail "English manual page"
gzip -dc "$prefix/share/man/ja/man1/moj.1.gz" | cmp - "$src/man/ja/moj.1" || fail "Japanese manual page"
grep -q "Expat" "$prefix/share/doc/moj/copyright" || fail "copyright names no licence"
[ -x "$prefix/bin/moj" ] || fail "bin/moj is not executable"
[ -x "$prefix/lib/moj/moj-window" ] || fail "lib/moj/moj-window is not executable"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/moj" --version)
[ "$version" = "MOJ $(sed -n 's/^project(MOJ VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ] || fail "moj --version said '$version'"

# The staged program with a display of its own: F1 opens the help window, whose title carries
# the title of the topic shown. The staged document's titles are marked, so the title tells
# whether that document was read or the copy compiled in. The window's icon sizes tell the
# theme's icon (several sizes) from the compiled-in picture (32 pixels only).
# A display of this test's own: Xvfb picks a free number and writes it. Servers started at the
# same moment by other runs can still collide, so one that cannot be opened is started again.
start_display() {
  for _ in 1 2 3 4 5; do
    rm -f "$stage/display"
    exec 3>"$stage/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$stage/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 300); do
      [ -s "$stage/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    DISPLAY=":$(head -1 "$stage/display" 2>/dev/null)"
    export DISPLAY
    if [ "$DISPLAY" != ":" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  cat "$stage/xvfb.log" >&2
  fail "Xvfb did not start"
}
start_display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -m 700 "$stage/runtime"
export XDG_RUNTIME_DIR="$stage/runtime" XDG_CONFIG_HOME="$stage/config"

# Starts the staged moj, presses F1 in its window; sets help_title and icon_sizes.
probe() {
  "$prefix/bin/moj" >"$stage/moj.log" 2>&1 &
  moj_pid=$!
  local window help
  window=$(timeout 120 xdotool search --sync --all --onlyvisible --pid "$moj_pid" --name '^MOJ$' | head -1) || true
  [ -n "$window" ] || { cat "$stage/moj.log" "$stage/xvfb.log" >&2; fail "the main window did not appear on $DISPLAY"; }
  icon_sizes=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
  xdotool windowfocus --sync "$window" key F1
  # The window shows itself before it shows the topic; wait for the topic's title.
  help=$(timeout 120 xdotool search --sync --all --onlyvisible --pid "$moj_pid" --name '^MOJ ヘルプ - ' | head -1) || true
  [ -n "$help" ] || { cat "$stage/moj.log" >&2; fail "F1 opened no help window"; }
  help_title=$(xdotool getwindowname "$help")
  kill "$moj_pid"
  wait "$moj_pid" 2>/dev/null || true
  moj_pid=
}

sed -i 's|</h1>| (installed copy)</h1>|' "$prefix/share/moj/moj.HLP"
XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$stage/none" probe
[[ "$help_title" == *"(installed copy)"* ]] || fail "the installed moj showed '$help_title', not the installed help document"
[[ "$icon_sizes" == *"Icon (48 x 48)"* && "$icon_sizes" == *"Icon (32 x 32)"* ]] \
  || fail "the window's icon is not the theme's: $icon_sizes"

# Without the installed document (and without the staged theme) the same start falls back to
# what is compiled in: the observation above can tell the two apart.
rm "$prefix/share/moj/moj.HLP"
XDG_DATA_DIRS="$stage/none" XDG_DATA_HOME="$stage/none" probe
[[ "$help_title" == "MOJ ヘルプ - "* && "$help_title" != *"(installed copy)"* ]] \
  || fail "without the installed document the help window showed '$help_title'"
[ "$icon_sizes" = "Icon (32 x 32) " ] || fail "without the theme the window's icon is $icon_sizes"
echo "installed: ${#expected[@]} files; help: $help_title"
