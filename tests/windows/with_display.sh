#!/usr/bin/env bash
# Runs a command in the Windows test session (see wine_server.sh): inside
# the session's network namespace, on its display.
#
# Usage: with_display.sh <wine prefix folder> <command> [arguments...]
set -euo pipefail
state="$1.session"
shift
if [[ ! -s "$state/display" ]]; then
  echo "with_display: no Windows test session for this prefix (wine_server.sh start)" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$state/display")"
export DISPLAY
if [[ -f "$state/netns.pid" ]]; then
  exec nsenter --net="/proc/$(cat "$state/netns.pid")/ns/net" -- "$@"
fi
exec "$@"
