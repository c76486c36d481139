#!/usr/bin/env bash
# Runs a command on the Windows test session's display (see wine_server.sh).
#
# Usage: with_display.sh <wine prefix folder> <command> [arguments...]
set -euo pipefail
DISPLAY=":$(head -n1 "$1.session/display")"
export DISPLAY
shift
"$@"
