#!/usr/bin/env bash
# Starts a private Xvfb for a test on a display number that nobody else on
# the machine holds, writes that number and a newline to file descriptor 3
# once the server listens, and stays until the server ends (a TERM or INT
# ends both). Extra arguments go to Xvfb.
#
# Why not Xvfb -displayfd: with it Xvfb writes no lock file and picks the
# first number whose abstract socket is free. Abstract sockets belong to a
# network namespace, so in a fresh namespace (loopback_only.sh) every such
# server takes :0 and replaces /tmp/.X11-unix/X0, the socket file that
# another server's clients outside its namespace need; when it ends, it
# deletes that file. Here the number is one with neither a lock file nor a
# socket file, and Xvfb takes the lock file itself, atomically, so two of
# these never share a display; a start that loses that race tries the next.
# Clients should run in the server's network namespace: they then reach it
# by its abstract socket, which no other namespace can take or remove.
#
# Usage: start_xvfb.sh [Xvfb arguments...] 3>file-or-pipe
set -u
if ! { true >&3; } 2>/dev/null; then
  echo "start_xvfb: file descriptor 3 is not open" >&2
  exit 2
fi
first=${KESTRAN_FIRST_DISPLAY:-20}
err=$(mktemp "${TMPDIR:-/tmp}/start_xvfb.XXXXXX")
trap 'rm -f "$err"' EXIT
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; wait; exit 143' TERM INT

listening() {
  # /proc/net/unix lists this namespace's sockets ("@" marks an abstract
  # one). A socket is listed from its bind on, but takes connections only
  # once it listens (flags 00010000); a client that comes in between is
  # refused and then tries the socket file, which may not exist yet.
  awk -v path="@/tmp/.X11-unix/X$1" \
    '$8 == path && $4 == "00010000" { found = 1 } END { exit !found }' /proc/net/unix
}

for ((n = first; n < first + 200; n++)); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  # -noreset: the server does not start over each time its last client
  # leaves (a test's xdotool call, say), which would race with a program
  # connecting at that moment.
  Xvfb ":$n" -nolisten tcp -noreset "$@" </dev/null >/dev/null 2>"$err" 3>&- &
  pid=$!
  # Bounded: a loaded machine starts Xvfb in well under a second.
  for ((i = 0; i < 300; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      break  # display taken in the meantime (or a real failure: see below)
    fi
    if listening "$n"; then
      echo "$n" >&3
      exec 3>&-
      wait "$pid"
      exit $?
    fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
    echo "start_xvfb: Xvfb :$n did not listen within 30 s" >&2
    exit 1
  fi
  wait "$pid" 2>/dev/null
  pid=
  grep -q "already active" "$err" || { cat "$err" >&2; exit 1; }
done
echo "start_xvfb: no free display from :$first to :$((first + 199))" >&2
exit 1
