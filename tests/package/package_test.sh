#!/bin/sh
# Builds the Debian package as a user would (the release build, in a build
# folder of its own), checks it with lintian, installs it, and opens the
# installed program's window.
#
# On a throw-away CI machine (CI=true, as root) the package is installed for
# real with apt-get, which also proves that its dependencies resolve, and
# purged afterwards. Elsewhere the test leaves the system alone: apt-get only
# simulates the install, and the package is unpacked into a temporary root
# with dpkg -x to run it from there.
#
# Usage: package_test.sh <source-folder> <scratch-folder> <version> <identifier>
# Environment: KESTRAN_CLOSE_WINDOW, KESTRAN_RELEASE_API_BASE (for the window
# test).
set -eu
src=$1
work=$2
version=$3
id=$4
build=$work/build
rm -rf "$work"
mkdir -p "$work"

echo "== configure and build (package preset)"
cmake -S "$src" --preset package -B "$build" >/dev/null
cmake --build "$build" -j2 >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$build/kestran_${version}_amd64.deb
test -f "$deb" || { echo "FAIL: no $deb" >&2; ls "$build" >&2; exit 1; }
dpkg-deb --info "$deb"
ls -l "$deb"

echo "== dependencies from the program's shared libraries"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsecret-1-0; do
  case ", $depends," in
    *", $library "* | *", $library,"*) ;;
    *) echo "FAIL: Depends lacks $library: $depends" >&2; exit 1 ;;
  esac
done

echo "== lintian"
lintian --fail-on error --display-info "$deb"

echo "== install"
if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  trap 'apt-get purge -y -q kestran >/dev/null 2>&1 || true' EXIT
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "$deb"
  program=/usr/bin/kestran
  entry=/usr/share/applications/$id.desktop
else
  apt-get install --simulate -q "$deb"
  dpkg -x "$deb" "$work/root"
  # Unpacked anywhere but /usr, the program is not the installed one and
  # takes its web-view module from its own folder only, as in a build tree.
  find "$work/root/usr/lib" -path '*/kestran/kestran-webview.so' \
    -exec cp {} "$work/root/usr/bin/" \;
  program=$work/root/usr/bin/kestran
  entry=$work/root/usr/share/applications/$id.desktop
fi

echo "== the installed program's window ($program)"
KESTRAN_PROGRAM=$program KESTRAN_DESKTOP_ENTRY=$entry node --test --test-reporter=spec \
  "$(dirname "$0")/installed_window.test.js"
