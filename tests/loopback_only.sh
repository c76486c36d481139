#!/bin/sh
# Runs a command in a network namespace of its own whose only network is
# loopback, so that a test (and the browser or window it starts, whose page
# names outside hosts for its font and icons) can reach nothing but the
# test's own servers. Where namespaces are not allowed, the command runs as
# it is and a notice says so.
#
# Usage: loopback_only.sh <command> [args...]
set -eu
if unshare --net true 2>/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' loopback_only "$@"
fi
echo "loopback_only: no network namespace here; running with the host's network" >&2
exec "$@"
