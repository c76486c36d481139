#!/usr/bin/env bash
# Starts or stops the Windows test session of the build's Wine prefix: one
# virtual display (Xvfb) with a window manager (openbox), and one persistent
# Wine server with Wine's own long-lived processes, all kept for the whole
# test run. Without the persistent server each Windows process pays about
# two seconds; without a window manager there is no title bar and every close
# waits for a time-out. Wine's desktop takes its screen size from the display
# it first sees, so the display exists before any Windows program runs.
#
# Usage: wine_server.sh <wine prefix folder> start|stop
# The display's name is left in <prefix>.display for with_display.sh.
set -euo pipefail
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
state="$WINEPREFIX.session"
case "$2" in
  start)
    mkdir -p "$state"
    # Big enough for the main window at 144 DPI (1020 x 1350 inner).
    Xvfb -displayfd 3 -screen 0 2048x1800x24 -nolisten tcp 3>"$state/display" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 100); do
      [[ -s "$state/display" ]] && break
      sleep 0.1
    done
    [[ -s "$state/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$state/display")"
    openbox --sm-disable </dev/null >/dev/null 2>&1 &
    echo $! >"$state/openbox.pid"
    mkdir -p "$WINEPREFIX"
    # The persistent server comes first: a prefix's first wineboot leaves a
    # server of its own running for a while, beside which -p would fail.
    # It detaches and runs until stopped; nothing of it may hold the test
    # runner's output pipe open.
    wineserver -p </dev/null >/dev/null 2>&1
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      wineboot -i </dev/null >/dev/null 2>&1
    else
      wineboot </dev/null >/dev/null 2>&1
    fi
    ;;
  stop)
    wineserver -k || true
    for name in openbox xvfb; do
      [[ -f "$state/$name.pid" ]] && kill "$(cat "$state/$name.pid")" 2>/dev/null || true
    done
    rm -rf "$state"
    ;;
esac
