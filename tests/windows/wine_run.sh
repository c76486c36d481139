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
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
if [[ -s "$WINEPREFIX.session/display" ]]; then
  exec "$(dirname "$0")/with_display.sh" "$WINEPREFIX" wine "$@"
fi
exec wine "$@"
