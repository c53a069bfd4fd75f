#!/usr/bin/env bash
# Runs inside dbus-run-session: unlocks a throw-away keyring, then runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
export XDG_DATA_HOME XDG_RUNTIME_DIR
XDG_DATA_HOME=$(mktemp -d)          # the keyring files live here, not in the user's home
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
# A throw-away password: with an empty one no login collection is created.
eval "$(printf 'zelvo-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
export QT_QPA_PLATFORM=offscreen
status=0
if [ -n "${ZELVO_BUILD_DIR:-}" ]; then
  ctest --test-dir "$ZELVO_BUILD_DIR" --output-on-failure "$@" || status=$?
else
  ctest --preset debug -j "$(nproc)" "$@" || status=$?
fi
kill "$(pgrep -u "$(id -u)" -n gnome-keyring-d)" 2>/dev/null || true
rm -rf "$XDG_DATA_HOME"
exit $status
