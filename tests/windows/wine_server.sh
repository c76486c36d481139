#!/usr/bin/env bash
# Starts or stops the Windows test session of the build's Wine prefix: one
# virtual display (Xvfb) with a window manager (openbox), and one persistent
# Wine server with Wine's own long-lived processes, all kept for the whole
# test run. Without the persistent server each Windows process pays about
# two seconds; without a window manager there is no title bar and every close
# waits for a time-out. Wine's desktop takes its screen size from the display
# it first sees, so the display exists before any Windows program runs.
#
# The session lives in a network namespace of its own whose only network is
# loopback, and every Windows program of the tests runs inside it
# (with_display.sh). Inside, X clients reach the display by its abstract
# socket, which belongs to the namespace: another test session's X server
# can neither take it nor remove it, as it can the shared socket files in
# /tmp/.X11-unix. Where namespaces are not allowed, the session runs with the
# host's network and a notice says so.
#
# Usage: wine_server.sh <wine prefix folder> start|stop
# The session's state (display number, namespace holder) is kept in
# <prefix>.session for with_display.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
state="$WINEPREFIX.session"

# Runs a command, bounded, and names the step when it fails or hangs.
step() {
  local seconds=$1 what=$2
  shift 2
  local status=0
  timeout --kill-after=10 "$seconds" "$@" </dev/null >/dev/null 2>&1 || status=$?
  if ((status == 124 || status == 137)); then
    echo "wine_server: $what did not finish within $seconds s" >&2
    exit 1
  elif ((status != 0)); then
    echo "wine_server: $what failed ($status)" >&2
    exit 1
  fi
}

case "$2" in
  start)
    # A session left by an interrupted run would hold the prefix's server.
    [[ -d "$state" ]] && "$0" "$1" stop
    mkdir -p "$state"
    # Big enough for the main window at 144 DPI (1020 x 1350 inner). The
    # display's server is the namespace's first process: its pid names the
    # namespace for with_display.sh.
    if unshare --net true 2>/dev/null; then
      unshare --net sh -c 'ip link set lo up && exec "$0" "$@"' \
        "$here/../start_xvfb.sh" -screen 0 2048x1800x24 \
        3>"$state/display" </dev/null >/dev/null 2>"$state/xvfb.log" &
      echo $! >"$state/netns.pid"
    else
      echo "wine_server: no network namespace here; the session uses the host's network" >&2
      "$here/../start_xvfb.sh" -screen 0 2048x1800x24 \
        3>"$state/display" </dev/null >/dev/null 2>"$state/xvfb.log" &
    fi
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 300); do
      [[ -s "$state/display" ]] && break
      kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
      sleep 0.1
    done
    [[ -s "$state/display" ]] || {
      echo "wine_server: Xvfb did not start: $(cat "$state/xvfb.log")" >&2
      exit 1
    }
    in_session=("$here/with_display.sh" "$WINEPREFIX")
    "${in_session[@]}" openbox --sm-disable </dev/null >/dev/null 2>&1 &
    echo $! >"$state/openbox.pid"
    mkdir -p "$WINEPREFIX"
    # The persistent server comes first: a prefix's first wineboot leaves a
    # server of its own running for a while, beside which -p would fail.
    # It detaches and runs until stopped; nothing of it may hold the test
    # runner's output pipe open.
    step 60 "starting the Wine server" "${in_session[@]}" wineserver -p
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      step 400 "creating the Wine prefix (wineboot -i)" "${in_session[@]}" wineboot -i
    else
      step 200 "starting Wine's processes (wineboot)" "${in_session[@]}" wineboot
    fi
    echo "wine_server: session on display :$(head -n1 "$state/display")" >&2
    ;;
  stop)
    timeout --kill-after=10 60 wineserver -k 2>/dev/null || true
    for name in openbox xvfb; do
      [[ -f "$state/$name.pid" ]] && kill "$(cat "$state/$name.pid")" 2>/dev/null || true
    done
    rm -rf "$state"
    ;;
esac
