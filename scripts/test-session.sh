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
  ctest --test-dir "$ZELVO_BUILD_DIR" --output-on-failure -LE '^tool$' "$@" || status=$?
else
  ctest --preset debug -j "$(nproc)" "$@" || status=$?
fi
# Only the keyring of this session (several test runs may share the machine).
for pid in $(pgrep -u "$(id -u)" gnome-keyring-d || true); do
  env_file="/proc/$pid/environ"
  if [ -r "$env_file" ] && { tr '\0' '\n' < "$env_file" | grep -qx "XDG_DATA_HOME=$XDG_DATA_HOME"; } 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
  fi
done
rm -rf "$XDG_DATA_HOME"
exit $status
