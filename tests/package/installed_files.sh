#!/bin/sh
# Installs a build into a temporary folder the way `cmake --install` does for a
# user, and checks what desktops and software centres read from it: the
# desktop entry, the AppStream metadata (with the tree it points into) and the
# theme icons at their sizes.
#
# Usage: installed_files.sh <build-folder> <scratch-folder> <identifier>
set -eu
build=$1
root=$2/root
id=$3
rm -rf "$root"
cmake --install "$build" --prefix "$root/usr" >/dev/null

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

test -x "$root/usr/bin/kestran" || fail "no executable bin/kestran"
# The program loads its web view from its private library folder.
find "$root/usr/lib" -path '*/kestran/kestran-webview.so' | grep -q . ||
  fail "no web-view module lib/.../kestran/kestran-webview.so"
desktop-file-validate "$root/usr/share/applications/$id.desktop" ||
  fail "desktop entry"
# It opens monero: links: the link is the program's argument.
grep -qx 'Exec=kestran %u' "$root/usr/share/applications/$id.desktop" ||
  fail "desktop entry: Exec does not hand over the link (%u)"
grep -qx 'MimeType=x-scheme-handler/monero;' "$root/usr/share/applications/$id.desktop" ||
  fail "desktop entry: not the handler of monero: links"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "metadata"
# The tree as a whole: the metadata's launchable names the desktop entry,
# whose icon must be found in the theme.
appstreamcli validate-tree --no-net "$root/usr" || fail "metadata tree"

for side in 16 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${side}x$side/apps/$id.png
  kind=$(file -b "$icon" 2>&1)
  case $kind in
    "PNG image data, $side x $side, 8-bit/color RGBA"*) ;;
    *) fail "icon ${side}x$side: $kind" ;;
  esac
done
exit "$failed"
