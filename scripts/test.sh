#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration with the tests and runs all of them
# in a private D-Bus session with an unlocked keyring, so the credential store is the real one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
exec dbus-run-session -- bash scripts/test-session.sh "$@"
