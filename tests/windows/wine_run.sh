#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR)
# in the build's own Wine prefix, never the user's ~/.wine, and inside the
# prefix's test session when one is running (wine_server.sh). Wine's own
# debug chatter is off, so stderr is the program's; the exit status is the
# program's.
#
# Usage: wine_run.sh <wine prefix folder> <program.exe> [arguments...]
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No Mono or Gecko: the programs need neither, and asking for them would
# open an installer dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ -s "$WINEPREFIX.session/display" ]]; then
  # The session made the prefix before any test ran. Its files are no sign
  # of that: the session's persistent server writes the registry to disk
  # only some 30 s later, and a second `wineboot -i` beside a running test
  # could make that test's start fail with nothing said.
  exec "$(dirname "$0")/with_display.sh" "$WINEPREFIX" wine "$@"
fi
# No session (a program run by hand): make the prefix once, one start at a
# time; here the server ends with wineboot and leaves the registry on disk.
mkdir -p "$WINEPREFIX"
exec 9>"$WINEPREFIX.lock"
flock -w 600 9
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  if ! timeout --kill-after=10 400 wineboot -i >/dev/null 2>&1; then
    echo "wine_run: could not make the Wine prefix $WINEPREFIX" >&2
    exit 1
  fi
fi
exec 9>&-
exec wine "$@"
