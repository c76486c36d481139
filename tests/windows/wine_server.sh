#!/usr/bin/env bash
# Starts or stops the Wine server of the build's prefix for a test run. A
# persistent server (-p) keeps Wine's start-up work between the tests' many
# short processes; without it each process pays about two seconds.
#
# Usage: wine_server.sh <wine prefix folder> start|stop
set -euo pipefail
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$2" in
  start)
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      mkdir -p "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1
    fi
    # Detaches and runs until stopped. Its output goes nowhere: a server that
    # kept CTest's pipes open would hold the test open until its time-out.
    wineserver -p >/dev/null 2>&1 </dev/null
    ;;
  stop)
    wineserver -k || true
    ;;
esac
