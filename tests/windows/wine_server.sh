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
    # Detaches and runs until stopped; its output must not hold the
    # test runner's pipe open.
    wineserver -p </dev/null >/dev/null 2>&1
    # Wine's own long-lived processes (services, desktop) start with the
    # first program; started here, they hold no test's output pipe open.
    wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k || true
    ;;
esac
