#!/bin/sh
# Runs a command inside a private D-Bus session with its own unlocked GNOME
# Keyring, with HOME and the XDG folders inside <home>, so that tests never
# see or touch the real user's keyring or data. Exits with the command's
# status; the keyring daemon and the bus end with it.
#
# Usage: with_keyring.sh <home> <command> [args...]
set -eu
home=$1
shift
mkdir -p "$home/.local/share" "$home/.cache" "$home/.config" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_CONFIG_HOME="$home/.config" \
  XDG_RUNTIME_DIR="$home/run"
exec dbus-run-session -- sh -c '
  # The password only unlocks this throw-away keyring.
  printf test-password | gnome-keyring-daemon --foreground --unlock \
    --components=secrets >/dev/null 2>&1 &
  keyring=$!
  # Wait until the daemon owns the secret service name on this bus.
  i=0
  until dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner \
      string:org.freedesktop.secrets >/dev/null 2>&1; do
    i=$((i + 1))
    if [ "$i" -gt 100 ]; then echo "with_keyring: no keyring" >&2; exit 1; fi
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit "$status"
' with_keyring "$@"
