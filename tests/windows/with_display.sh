#!/usr/bin/env bash
# Runs a command on a private virtual display (Xvfb) with a window manager
# (openbox), which gives Wine's windows a title bar and answers close
# requests; without one every close waits for a time-out.
#
# Usage: with_display.sh <command> [arguments...]
set -euo pipefail
display_fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_fd_file" \
  >/dev/null 2>&1 &
xvfb=$!
openbox_pid=
cleanup() {
  [[ -n "$openbox_pid" ]] && kill "$openbox_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null || true
  rm -f "$display_fd_file"
}
trap cleanup EXIT
# Xvfb writes the display number once it accepts connections.
for _ in $(seq 100); do
  [[ -s "$display_fd_file" ]] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$display_fd_file")"
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
"$@"
